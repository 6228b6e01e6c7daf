#!/usr/bin/env python3
"""Installs Sectrove into a temporary prefix and checks it with the freedesktop
tools, as a desktop would see it.

    install_test.py install BUILD_DIR PROBE     cmake --install, then the checks
    install_test.py package BUILD_DIR           cpack -G DEB, then dpkg-deb
    install_test.py lintian BUILD_DIR           cpack -G DEB, then lintian
    install_test.py lintian-skip REASON         reported skipped: the build is
                                                not the one the package is made from

A tool that is missing fails the check with its name and the package to
install; nothing is skipped, except lintian outside CI, and lintian in the
builds the package is not made from (either says why and the check is
reported skipped).
"""
import re
import os
import shutil
import stat
import subprocess
import sys
import tempfile

TYPE = "application/x-acorn-adfs-image"
AMIGA = "application/x-amiga-disk-format"
ENTRY = "sectrove.desktop"
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
RESOURCES = ("Teletext.fnt", "zaradovo.bas", "Aform", "xfer.wav")

TOOLS = {
    "desktop-file-validate": "desktop-file-utils",
    "update-desktop-database": "desktop-file-utils",
    "update-mime-database": "shared-mime-info",
    "xdg-mime": "xdg-utils",
    "mimetype": "libfile-mimeinfo-perl",
    "gio": "libglib2.0-bin",
    "ldd": "libc-bin",
}
PACKAGE_TOOLS = {"cpack": "cmake", "dpkg-deb": "dpkg", "dpkg-shlibdeps": "dpkg-dev", "file": "file"}
# ctest's SKIP_RETURN_CODE for the lintian check.
SKIPPED = 77
# Reported as information even with --pedantic, but the program is meant to
# have every hardening Debian builds its own packages with.
HARDENING_TAG = re.compile(r"hardening-no-")

failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


def need(tools):
    missing = [f"{t} (Debian package {p})" for t, p in tools.items() if shutil.which(t) is None]
    if missing:
        print("FAIL: cannot check without " + ", ".join(missing) + "; scripts/install-deps installs them")
        sys.exit(1)


def run(args, env=None, check=True):
    r = subprocess.run(args, env=env, capture_output=True, text=True, stdin=subprocess.DEVNULL)
    if check and r.returncode != 0:
        print(f"FAIL: {' '.join(args)} exited {r.returncode}\n{r.stdout}{r.stderr}")
        sys.exit(1)
    return r


def is_executable(path):
    return os.path.isfile(path) and os.stat(path).st_mode & stat.S_IXUSR


def check_files(prefix):
    share = os.path.join(prefix, "share")
    wanted = [os.path.join(prefix, "bin", "sectrove"),
              os.path.join(share, "applications", ENTRY),
              os.path.join(share, "mime", "packages", "sectrove.xml"),
              os.path.join(share, "icons", "hicolor", "scalable", "apps", "sectrove.svg"),
              os.path.join(share, "icons", "hicolor", "scalable", "mimetypes", TYPE.replace("/", "-") + ".svg")]
    wanted += [os.path.join(share, "icons", "hicolor", f"{n}x{n}", "apps", "sectrove.png") for n in ICON_SIZES]
    wanted += [os.path.join(share, "sectrove", "Resources", name) for name in RESOURCES]
    for path in wanted:
        if not os.path.isfile(path):
            fail("not installed: " + os.path.relpath(path, prefix))
    if not is_executable(os.path.join(prefix, "bin", "sectrove")):
        fail("bin/sectrove is not executable")
    for png in wanted:
        if png.endswith(".png") and os.path.isfile(png):
            with open(png, "rb") as f:
                head = f.read(24)
            size = int(png.split(os.sep)[-3].split("x")[0])
            if head[:8] != b"\x89PNG\r\n\x1a\n" or head[16:24] != size.to_bytes(4, "big") * 2:
                fail(f"{os.path.relpath(png, prefix)} is not a {size} x {size} PNG")
    for extra in ("aform", "desktop"):
        if os.path.exists(os.path.join(share, "sectrove", "Resources", extra)):
            fail(f"share/sectrove/Resources/{extra} should not be installed")
    libs = run(["ldd", os.path.join(prefix, "bin", "sectrove")]).stdout
    if "not found" in libs:
        fail("the installed executable misses libraries:\n" + libs)


def read_entry(path):
    keys = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if "=" in line and not line.startswith("#"):
                k, v = line.rstrip("\n").split("=", 1)
                keys[k] = v
    return keys


def make_samples(probe, folder):
    """The cases: file name, and whether it is an ADFS image."""
    run([probe, "images", folder])
    for name in ("real.adl", "real.adf", "harddisc.dat"):
        with open(os.path.join(folder, name), "rb") as f:
            head = f.read(517)
        # The type's magic is the root directory's "Hugo" right after its
        # sequence number at byte 512; the application's own images must have it.
        if head[513:517] != b"Hugo":
            fail(f"{name} made by the application has {head[513:517]!r} at byte 513, not b'Hugo'")
    shutil.copy(os.path.join(folder, "real.adl"), os.path.join(folder, "SHOUTED.ADL"))
    shutil.copy(os.path.join(folder, "real.adf"), os.path.join(folder, "upper.ADF"))
    shutil.copy(os.path.join(folder, "harddisc.dat"), os.path.join(folder, "harddisc"))

    def write(name, data):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)

    write("notes.txt", b"Hugo was here.\n" * 100)
    write("zeros", bytes(4096))
    write("off-by-one.dat", bytes(512) + b"Hugo" + bytes(3580))   # "Hugo" at byte 512, not 513
    write("other.dat", b"\x7fELF" + bytes(4092))
    write("amiga.adf", b"DOS\x00" + bytes(4092))                   # another system's .adf
    return [("real.adl", True), ("SHOUTED.ADL", True), ("real.adf", True), ("upper.ADF", True),
            ("harddisc.dat", True), ("harddisc", True),
            ("notes.txt", False), ("zeros", False), ("off-by-one.dat", False), ("other.dat", False),
            ("amiga.adf", False)]


def check_install(build, probe):
    need(TOOLS)
    work = tempfile.mkdtemp(prefix="sectrove-install-")
    try:
        prefix = os.path.join(work, "prefix")
        run([os.environ.get("CMAKE", "cmake"), "--install", build, "--prefix", prefix])
        check_files(prefix)
        share = os.path.join(prefix, "share")
        entry = os.path.join(share, "applications", ENTRY)
        if os.path.isfile(entry):
            r = run(["desktop-file-validate", entry], check=False)
            if r.returncode != 0 or r.stdout.strip() or r.stderr.strip():
                fail("desktop-file-validate: " + (r.stdout + r.stderr).strip())
            keys = read_entry(entry)
            if TYPE not in keys.get("MimeType", "").split(";"):
                fail(f"the desktop entry does not list {TYPE}: {keys.get('MimeType')}")
            program = keys.get("Exec", "").split()[0] if keys.get("Exec") else ""
            found = shutil.which(program, path=os.path.join(prefix, "bin")) if program else None
            if not found or os.path.realpath(found) != os.path.realpath(os.path.join(prefix, "bin", "sectrove")):
                fail(f"the desktop entry's Exec does not start the installed executable: {keys.get('Exec')}")
            if not any(f in keys.get("Exec", "").split() for f in ("%f", "%F", "%u", "%U")):
                fail("the desktop entry's Exec is not handed the file: " + keys.get("Exec", ""))
        run(["update-mime-database", os.path.join(share, "mime")])
        run(["update-desktop-database", os.path.join(share, "applications")])

        # A desktop session of its own: the prefix before the system's data, and
        # empty user folders, so nothing of this machine's user decides.
        home = os.path.join(work, "home")
        for sub in ("data", "config", "configdirs", "cache", "runtime"):
            os.makedirs(os.path.join(home, sub), mode=0o700)
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "DESKTOP_", "GNOME_", "KDE_"))}
        env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_CONFIG_DIRS=os.path.join(home, "configdirs"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_RUNTIME_DIR=os.path.join(home, "runtime"),
                   XDG_DATA_DIRS=share + ":/usr/share", PATH=os.path.join(prefix, "bin") + ":" + env.get("PATH", ""))
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        # xdg-mime asks File::MimeInfo outside a known desktop, GIO in a GNOME session.
        desktops = {"generic": dict(env), "GNOME": dict(env, XDG_CURRENT_DESKTOP="GNOME")}

        samples = os.path.join(work, "samples")
        os.mkdir(samples)
        for name, adfs in make_samples(probe, samples):
            for desktop, denv in desktops.items():
                got = run(["xdg-mime", "query", "filetype", os.path.join(samples, name)], env=denv, check=False)
                kind = got.stdout.strip()
                if desktop == "generic" and name.lower().endswith(".adf"):
                    # ".adf" is also the Amiga's disc image. GIO (and Qt) settle a name
                    # two types claim by the contents; File::MimeInfo takes the first
                    # claim it finds, so there either of the two is right.
                    if kind not in (TYPE, AMIGA):
                        fail(f"{desktop}: {name} is {kind or got.stderr.strip()!r}")
                    continue
                if adfs and kind != TYPE:
                    fail(f"{desktop}: {name} is {kind or got.stderr.strip()!r}, not {TYPE}")
                if not adfs and kind == TYPE:
                    fail(f"{desktop}: {name} is taken for an ADFS image")

        for desktop, denv in desktops.items():
            got = run(["xdg-mime", "query", "default", TYPE], env=denv, check=False).stdout.strip()
            if got != ENTRY:
                fail(f"{desktop}: the default application for {TYPE} is {got!r}, not {ENTRY}")
        gio = run(["gio", "mime", TYPE], env=desktops["GNOME"], check=False).stdout
        first = gio.splitlines()[0] if gio else ""
        if not first.startswith("Default application") or not first.endswith(": " + ENTRY):
            fail(f"gio mime {TYPE}: {gio.strip()!r}")

        # What a file manager does on a double click: xdg-open starts the default
        # entry's Exec with the file. A stand-in "sectrove" first on PATH writes
        # down what it was handed (xdg-open waits for it outside a known desktop).
        stub_dir = os.path.join(work, "stub")
        os.mkdir(stub_dir)
        handed = os.path.join(work, "handed")
        with open(os.path.join(stub_dir, "sectrove"), "w") as f:
            f.write(f'#!/bin/sh\nprintf "%s\\n" "$@" > "{handed}"\n')
        os.chmod(os.path.join(stub_dir, "sectrove"), 0o755)
        open_env = dict(desktops["generic"], DISPLAY=":0", PATH=stub_dir + ":" + env["PATH"])
        for name in ("real.adl", "harddisc"):
            if os.path.exists(handed):
                os.remove(handed)
            target = os.path.join(samples, name)
            r = run(["xdg-open", target], env=open_env, check=False)
            got = open(handed).read().splitlines() if os.path.exists(handed) else None
            if r.returncode != 0 or got != [target]:
                fail(f"xdg-open {name} handed {got} to sectrove (exit {r.returncode}): "
                     + (r.stderr.strip().splitlines() or [""])[-1])

        # The installed executable finds its resources from where it lies: the
        # probe, put beside it, runs the same lookup from the same folder.
        beside = os.path.join(prefix, "bin", "install_probe")
        shutil.copy(probe, beside)
        found = run([beside, "resources"], check=False).stdout.strip()
        expected = os.path.join(share, "sectrove", "Resources")
        if os.path.realpath(found) != os.path.realpath(expected):
            fail(f"from the installed bin/ the resources are {found!r}, not {expected}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def make_package(build, work):
    """The .deb cpack makes from the build in work, or None after a failure."""
    run([os.environ.get("CPACK", "cpack"), "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", work])
    debs = [f for f in os.listdir(work) if f.endswith(".deb")]
    if len(debs) != 1:
        fail(f"cpack made {debs}, not one .deb")
        return None
    return os.path.join(work, debs[0])


def check_package(build):
    need(PACKAGE_TOOLS)
    work = tempfile.mkdtemp(prefix="sectrove-package-")
    try:
        deb = make_package(build, work)
        if deb is None:
            return
        listing = run(["dpkg-deb", "-c", deb]).stdout
        paths = {line.split()[-1] for line in listing.splitlines() if line.strip()}
        for want in ["./usr/bin/sectrove", f"./usr/share/applications/{ENTRY}",
                     "./usr/share/mime/packages/sectrove.xml",
                     "./usr/share/icons/hicolor/scalable/apps/sectrove.svg",
                     "./usr/share/icons/hicolor/48x48/apps/sectrove.png",
                     "./usr/share/doc/sectrove/copyright", "./usr/share/doc/sectrove/changelog.Debian.gz",
                     "./usr/share/man/man1/sectrove.1.gz"] + \
                    [f"./usr/share/sectrove/Resources/{n}" for n in RESOURCES]:
            if want not in paths:
                fail(f"the package lacks {want}")
        fields = {}
        for key in ("Package", "Version", "Section", "Maintainer", "Depends", "Architecture"):
            fields[key] = run(["dpkg-deb", "-f", deb, key]).stdout.strip()
        if fields["Package"] != "sectrove" or not fields["Section"] or "@" not in fields["Maintainer"]:
            fail(f"package fields: {fields}")
        for lib in ("libqt6widgets6", "libqt6serialport6", "libc6"):
            if lib not in fields["Depends"]:
                fail(f"the package does not depend on {lib}: {fields['Depends']}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def check_lintian(build):
    if shutil.which("lintian") is None:
        reason = "cannot check the package without lintian (Debian package lintian); scripts/install-deps installs it"
        if os.environ.get("CI", "") not in ("", "0", "false"):
            fail(reason)
            return
        print("SKIP: " + reason)
        sys.exit(SKIPPED)
    need(PACKAGE_TOOLS)
    work = tempfile.mkdtemp(prefix="sectrove-lintian-")
    try:
        deb = make_package(build, work)
        if deb is None:
            return
        r = run(["lintian", "--pedantic", "--display-info", "--fail-on", "none", deb], check=False)
        print(r.stdout, end="")
        tags = []
        for line in r.stdout.splitlines():
            m = re.match(r"([A-Z]): (\S+): (\S+)", line)
            if m:
                tags.append((m.group(1), m.group(3), line))
        for level, tag, line in tags:
            if level in ("E", "W") or HARDENING_TAG.match(tag):
                fail("lintian: " + line)
        if r.returncode != 0:
            fail(f"lintian exited {r.returncode}: {r.stderr.strip()}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "install":
        check_install(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "package":
        check_package(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "lintian":
        check_lintian(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "lintian-skip":
        print("SKIP: lintian checks the package's build only: " + sys.argv[2])
        return SKIPPED
    else:
        print(__doc__)
        return 2
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("ok")
    return 0


if __name__ == "__main__":
    sys.exit(main())
