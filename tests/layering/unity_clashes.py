#!/usr/bin/env python3
"""Finds names that two sources of one test program both define.

The test programs compile their sources in batches: one generated file
includes several sources, which then share a translation unit. A name two of
them define in the same namespace is usually a compile error, but not for
functions: two helpers of one name with different parameters become
overloads, and a call in one source may pick the other source's helper
without a word. Macros carry over too, and so does a using-directive, into
every source after it in the batch. Across batches, the sources are linked
into one program: a class, an inline function or a template that two of them
define outside an anonymous namespace is one entity to the linker, which
keeps one of the two definitions, again without a word.

Reads the batch files the build generated (BUILD/tests/**/Unity/unity_*.cxx)
and prints, over all the sources of each program in order: each function name
defined at namespace scope in more than one source (within one namespace);
each class, inline function or template with linkage defined in more than
one; each macro defined by more than one, or left defined over a later
source that uses its name; and each using-directive that brings a function
over one of a later source's own, or a helper at file scope over a function
of a header a later source calls. Exits 1 if it printed anything, 2 if it
found no batch files.
"""
import pathlib
import re
import sys

TOKEN = re.compile(r"""
    (?P<ws>\s+)
  | (?P<ident>[A-Za-z_]\w*)
  | (?P<num>\.?\d(?:[\w.']|[eEpP][+-])*)
  | (?P<punct>::|->|[{}()\[\];=<>,&*~:.!?+\-/%^|#])
  | (?P<other>.)
""", re.X | re.S)


def strip(text):
    """Removes comments, string and character literals (raw ones too)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
            out.append(" ")
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            j = text.find("(", i)
            delim = ")" + text[i + 2:j] + '"'
            k = text.find(delim, j)
            i = n if k < 0 else k + len(delim)
            out.append('""')
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():
                out.append(c)  # digit separator
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            i = j + 1
            out.append(c + c)
        else:
            out.append(c)
            i += 1
    return "".join(out)


def split_preprocessor(text):
    """Returns (code without directives, list of directive lines)."""
    code, directives = [], []
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        if line.lstrip().startswith("#"):
            full = line
            while full.endswith("\\") and i + 1 < len(lines):
                i += 1
                full = full[:-1] + lines[i]
                code.append("")
            directives.append(full.strip())
            code.append("")
        else:
            code.append(line)
        i += 1
    return "\n".join(code), directives


def macro_like(name):
    return re.fullmatch(r"[A-Z][A-Z0-9_]*", name) is not None


def scan(path):
    """Names defined at namespace scope in one source."""
    code, directives = split_preprocessor(strip(path.read_text()))
    macros = set()
    for d in directives:
        m = re.match(r"#\s*define\s+(\w+)", d)
        if m:
            macros.add(m.group(1))
        m = re.match(r"#\s*undef\s+(\w+)", d)
        if m:
            macros.discard(m.group(1))
    functions = {}  # (namespace, name) -> line
    usings = set()
    declared = set()  # names a using-declaration brings in
    shared = {}  # (namespace, name) -> line: classes, inline functions and templates with linkage
    tokens = []
    line = 1
    for m in TOKEN.finditer(code):
        kind = m.lastgroup
        if kind == "ws":
            line += m.group().count("\n")
            continue
        tokens.append((m.group(), line))
    identifiers = {t for t, _ in tokens if re.fullmatch(r"[A-Za-z_]\w*", t)}
    stack = []  # namespace names; None for any other brace
    statement = []

    def at_namespace_scope():
        return all(s is not None for s in stack)

    def namespace_path():
        return "::".join(stack)

    def finish(stmt):
        words = [t for t, _ in stmt]
        if not words:
            return
        if words[0] in ("using", "typedef", "static_assert", "template", "friend", "namespace", "extern"):
            if words[0] == "using" and len(words) > 1 and words[1] == "namespace":
                usings.add((namespace_path(), "".join(words[2:])))
            elif words[0] == "using" and "=" not in words and len(words) > 2 and words[-2] == "::":
                declared.add(words[-1])
            if words[0] != "template":
                return
        depth = 0
        for i, w in enumerate(words):
            if w == "<":
                depth += 1
            elif w == ">":
                depth = max(0, depth - 1)
            elif depth == 0 and w in ("=", "{"):
                return  # a variable (or a class's body)
            elif depth == 0 and w == "(":
                if i == 0:
                    return
                name = words[i - 1]
                if not re.fullmatch(r"[A-Za-z_]\w*", name) or macro_like(name):
                    return
                if i >= 2 and words[i - 2] in ("::", "operator", ".", "->"):
                    return
                if name in ("decltype", "alignas", "noexcept", "sizeof", "requires", "operator"):
                    return
                if name in ("class", "struct", "enum", "union"):
                    return
                if any(w2 in ("class", "struct", "enum", "union") for w2 in words[:i - 1]) and "(" not in words[:i]:
                    # e.g. "struct X final" followed by a parenthesis is no function
                    if words[0] in ("class", "struct", "enum", "union"):
                        return
                functions.setdefault((namespace_path(), name), stmt[i - 1][1])
                # An inline function or a template outside an anonymous
                # namespace may be defined again by a source of another
                # batch: the program then keeps one of the two bodies.
                if "(anonymous)" not in namespace_path() and "static" not in words[:i] and (
                        words[0] == "template" or "inline" in words[:i] or "constexpr" in words[:i]):
                    shared.setdefault((namespace_path(), name), stmt[i - 1][1])
                return

    def class_name(stmt):
        # A class defined outside an anonymous namespace is one class for the
        # whole program: two sources defining different ones under one name
        # give it two layouts and one set of inline members.
        words = [t for t, _ in stmt]
        skip = 0
        if words and words[0] == "template":
            depth = 0
            for skip, w in enumerate(words):
                depth += (w == "<") - (w == ">")
                if w == ">" and depth == 0:
                    break
            skip += 1
        stmt = stmt[skip:]
        words = words[skip:]
        if "(" in words and words.index("(") < min((words.index(k) for k in ("class", "struct", "union") if k in words), default=len(words)):
            return
        for k, w in enumerate(words):
            if w in ("class", "struct", "union"):
                rest = [x for x in words[k + 1:] if x not in ("final", "alignas", "[", "]")]
                if rest and re.fullmatch(r"[A-Za-z_]\w*", rest[0]) and "(anonymous)" not in namespace_path():
                    if not (len(rest) > 1 and rest[1] == "<"):  # a specialisation
                        shared.setdefault((namespace_path(), rest[0]), stmt[k][1])
                return

    i = 0
    while i < len(tokens):
        tok, ln = tokens[i]
        if tok == "{":
            if at_namespace_scope():
                words = [t for t, _ in statement]
                if words and words[0] == "inline":
                    words = words[1:]
                if words and words[0] == "namespace":
                    stack.append("::".join(w for w in words[1:] if w != "::") or "(anonymous)")
                    statement = []
                    i += 1
                    continue
                if words[:2] == ["extern", "C"] or words == ["extern", '""']:
                    stack.append(namespace_path())  # transparent
                    statement = []
                    i += 1
                    continue
                finish(statement + [(tok, ln)])
                class_name(statement)
                statement = []
            stack.append(None)
        elif tok == "}":
            if stack:
                stack.pop()
            if at_namespace_scope():
                statement = []
        elif tok == ";":
            if at_namespace_scope():
                finish(statement)
                statement = []
        elif at_namespace_scope():
            statement.append((tok, ln))
        i += 1
    return functions, macros, usings, identifiers, shared, declared


def sources_of(batch):
    return [pathlib.Path(m.group(1)) for m in re.finditer(r'#include\s+"([^"]+)"', batch.read_text())]


def main():
    if len(sys.argv) != 2:
        print("usage: unity_clashes.py BUILD_DIR", file=sys.stderr)
        return 2
    build = pathlib.Path(sys.argv[1])
    batches = sorted(build.glob("**/Unity/unity_*.cxx"))
    batches = [b for b in batches if b.relative_to(build).parts[0] == "tests"]
    if not batches:
        print(f"No batch files under {build}: is the build configured with batches?", file=sys.stderr)
        return 2
    root = pathlib.Path(__file__).resolve().parents[2]
    header_functions = {}
    for header in list((root / "tests").glob("**/*.h")) + list((root / "src").glob("**/*.h")):
        for (ns, name) in scan(header)[0]:
            header_functions.setdefault(ns, set()).add(name)
    found = 0
    cache = {}
    # Batches are runs of a program's sources in order, and how many a batch
    # holds may change (and differs under the second compiler, which builds a
    # few sources and parses the rest), so each program's sources are checked
    # as if they were all one batch.
    programs = {}
    for batch in batches:
        programs.setdefault(batch.parent, []).extend(sources_of(batch))
    for batch, sources in sorted(programs.items()):
        sources = [s for s in sources if s.suffix in (".cpp", ".cc", ".cxx") and s.exists()]
        if len(sources) < 2:
            continue
        seen_functions = {}
        seen_shared = {}
        file_scope = {}  # function name -> the first source defining it at file scope
        seen_macros = {}
        active_usings = {}
        for src in sources:
            if src not in cache:
                cache[src] = scan(src)
            functions, macros, usings, identifiers, shared, declared = cache[src]
            def defined_twice(names, seen, what, allowed=()):
                """Reports each name `src` defines that an earlier source of the batch defined too."""
                count = 0
                for key, line in names.items():
                    other = seen.get(key)
                    if other and other[0] != src and key[1] not in allowed:
                        ns, name = key
                        print(what.format(batch=batch.relative_to(build), name=f"{ns + '::' if ns else ''}{name}")
                              + f" in {other[0]}:{other[1]} and {src}:{line}")
                        count += 1
                    else:
                        seen[key] = (src, line)
                return count

            # PrintTo is GoogleTest's printer hook, one overload per type by design.
            found += defined_twice(functions, seen_functions, "{batch}: function {name}", allowed=("PrintTo",))
            found += defined_twice(shared, seen_shared, "{batch}: {name}, shared by the whole program,")
            for name in sorted(macros):
                if name in seen_macros and seen_macros[name] != src:
                    print(f"{batch.relative_to(build)}: macro {name} in {seen_macros[name]} and {src}")
                    found += 1
                seen_macros.setdefault(name, src)
            for name in sorted((identifiers - macros) & seen_macros.keys()):
                print(f"{batch.relative_to(build)}: macro {name} of {seen_macros[name]} "
                      f"reaches the name {name} in {src}")
                found += 1
            for using, origin in active_usings.items():
                if using in usings:
                    continue
                # Harmless unless the namespace brings in a function of a
                # name this source defines too: then the two overload.
                target = using[1].lstrip(":")
                brought = {name for (ns, name) in seen_functions if ns == target} | header_functions.get(target, set())
                for name in sorted(brought & {name for (ns, name) in functions if ns != target}):
                    print(f"{batch.relative_to(build)}: 'using namespace {target}' of {origin} "
                          f"brings {target}::{name} into {src}, which defines a {name} of its own")
                    found += 1
            for using in usings:
                active_usings.setdefault(using, src)
            # The other way round: a helper an earlier source defines at file
            # scope joins the overloads of a header's function of that name
            # which this source calls.
            own = {name for (_, name) in functions}
            called = set(declared)
            for target in {t.lstrip(":") for (_, t) in usings} | {""}:
                called |= header_functions.get(target, set())
            for name in sorted((called & identifiers & file_scope.keys()) - own):
                print(f"{batch.relative_to(build)}: {file_scope[name]} defines a {name}, which joins "
                      f"the {name} of a header where {src} calls it")
                found += 1
            for (ns, name) in functions:
                if ns in ("", "(anonymous)"):
                    file_scope.setdefault(name, src)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
