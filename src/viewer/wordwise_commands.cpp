// The embedded commands of a WordWise document: recognising a command,
// reading its arguments, deciding when it acts (at once, at the start of a
// line, or when the output reaches its place) and what each of them does.
#include <string>

#include "disc/host_services.h"
#include "viewer/wordwise_formatter.h"

namespace WordWise {

namespace {

char Upper(int b) { return static_cast<char>(b >= 'a' && b <= 'z' ? b - 32 : b); }

// A command name for a message: each byte one character (ISO 8859-1), as UTF-8.
std::string NameText(const std::string& name) {
    std::string text;
    for (char ch : name) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x80) {
            text += static_cast<char>(b);
        } else {
            // Codes from 128 up take two bytes in UTF-8: &A3 becomes &C2 &A3.
            text += static_cast<char>(0xC0 | (b >> 6));
            text += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return text;
}

// Packs a name into one integer so that it can label a switch case. The casts keep a byte above
// 127 from turning negative. A one-character name has 0 as its second half.
constexpr int Key(char a, char b) { return (static_cast<unsigned char>(a) << 8) | static_cast<unsigned char>(b); }

}  // namespace

// Entered from ProcessChar with InputPointer on the byte 2. CarryFlag clear on return means the
// line goes on; set means the command ends it, with the reason in RegA.
void Formatter::ProcessCommand() {
    const std::int64_t q = InputPointer;
    int option = 0;
    std::string name;
    FindCommand(option, name);
    if (CarryFlag) {
        InputPointer = q + 1;
        // An unknown command is dropped with its arguments, and SkipCommand leaves CarryFlag clear
        // so reading continues behind it.
        SkipCommand();
        return;
    }
    SubCommand(option, name);
}

void Formatter::FindCommand(int& option, std::string& name) {
    const std::int64_t q = InputPointer;
    const int first = Byte(q + 1);
    const int second = Byte(q + 2);
    // A control code after the byte 2 is no command; nor is a name that the
    // end of the document cuts off.
    if (first < 32 || second < 0) {
        CarryFlag = true;
        return;
    }
    const std::string read{Upper(first), Upper(second)};
    const auto& table = CommandTable();
    for (std::size_t row = 1; row <= 39; ++row) {
        const std::string& cmd = table[row].cmd;
        // Only as many characters as the table's name has are compared, so a one-character name
        // matches whatever follows it. The first matching row wins.
        if (read.compare(0, cmd.size(), cmd) == 0) {
            option = table[row].option;
            name = cmd;
            CarryFlag = false;
            return;
        }
    }
    ReportUnrecognised(read);
    CarryFlag = true;
}

void Formatter::ReportUnrecognised(const std::string& name) {
    // The limit is tested first, so once it is reached no further names are stored. The insert
    // fails for a name already reported.
    if (mMessages >= kMaxMessages || !mReported.insert(name).second) return;
    ++mMessages;
    mSink.BeforeMessage();
    host::ShowMessage("Unrecognised Command " + NameText(name));
}

void Formatter::SubCommand(int option, const std::string& name) {
    const std::int64_t q = InputPointer;
    const int kind = option & 15;
    if (kind == kDeferred) {
        // The stack holds one group of document positions per marked character, each group closed
        // by a 0. Commands at positions q1 and q2 on one character and q3 on a later one give q1,
        // q2, 0, q3, 0. A character without bit 7 starts a new group, so the pointer first steps
        // over the last group's 0.
        if (Buf(OutputPointer) < 128 && StackPointer != 0) StackPointer += 1;
        const auto needed = static_cast<std::size_t>(StackPointer + 2);
        if (Stack.size() < needed) Stack.resize(std::max(needed, Stack.size() * 2));
        Stack[static_cast<std::size_t>(StackPointer)].InputPointer = q;
        Stack[static_cast<std::size_t>(StackPointer + 1)].InputPointer = 0;
        StackPointer += 1;
        InputPointer = q + 1;
        SkipCommand();
        // Bit 7 marks the place in the line: DisplayOutputBuffer shows this character and then
        // runs its group. Before any text, with no indent, the mark falls on slot 0.
        Buf(OutputPointer) |= 128;
        CarryFlag = false;
    } else if (kind == kLineStart) {
        if ((option & kAnywhere) != 0 || OutputPointer == CurIndent) {
            InputPointer = q + 3;
            CommandType1(name);
        } else {
            // Too late for this line: step back so that the byte 2 is read again, and end the
            // line. On the next line the command stands at the start and acts.
            InputPointer = q - 1;
            RegA = kLineStartCommand;
            CarryFlag = true;
        }
    } else {
        InputPointer = q + 3;
        CommandType1(name);
        // CommandType1 has already skipped the arguments, so this leaves the position alone, but
        // it clears CarryFlag and the line goes on.
        SkipCommand();
    }
}

// Expects InputPointer on the first argument, behind the two name bytes, and leaves it on the last
// byte the command uses. GetNumber does not move InputPointer; the skip at the end passes over the
// digits.
void Formatter::CommandType1(const std::string& name) {
    const bool atStart = OutputPointer == CurIndent;
    bool verticalSkip = false;  // set RegX, RegA and CarryFlag once the arguments are skipped
    std::int64_t skipLines = 0;
    const int key = name.size() == 2 ? Key(name[0], name[1]) : Key(name.empty() ? 0 : name[0], 0);
    std::int64_t n = 0;
    bool none = false;
    auto number = [&] {
        n = GetNumber();
        none = CarryFlag;
    };
    switch (key) {
    case Key('I', 'N'):
        number();
        // An indent must leave more than ten columns: with LineLength 70, 59 is accepted and 60
        // becomes 0.
        if (none || n + 10 >= LineLength) n = 0;
        if (atStart) PadSpaces(n);
        Indent = n;
        break;
    case Key('T', 'I'):
        number();
        if (none || n + 10 >= LineLength) n = 0;
        // Indent itself is untouched, so the next PrepareLine goes back to it.
        PadSpaces(n);
        break;
    case Key('C', 'I'):
        if (atStart) PadSpaces(0);
        Indent = 0;
        break;
    case Key('F', 'L'):
        number();
        FLValue = none ? 0 : n;
        break;
    case Key('L', 'L'):
        number();
        // The same margin seen from the line length: with Indent 20 the smallest accepted length
        // is 31.
        LineLength = (none || n == 0 || n < Indent + 11) ? 70 : n;
        break;
    case Key('P', 'L'):
        number();
        PageLength = (none || n < 10) ? 66 : n;
        break;
    case Key('T', 'S'):
        number();
        TopSpace = (none || n > 79) ? 6 : n;
        break;
    case Key('B', 'S'):
        number();
        BottomSpace = (none || n > 79) ? 6 : n;
        break;
    case Key('L', 'S'):
        number();
        LineSpacing = none ? 1 : n;
        break;
    case Key('C', 'E'):
        number();
        CentreValue = none ? 1 : n;
        // Dropping the indent lets CentreLine measure the text against the full LineLength.
        OutputPointer = 0;
        CurIndent = 0;
        CentreMode = true;
        break;
    case Key('S', 'P'):
        number();
        if (!none && n > 0) {
            verticalSkip = true;
            skipLines = n;
        }
        break;
    case Key('B', 'P'):
        if (EnablePaging) {
            verticalSkip = true;
            skipLines = 254;
        }
        break;
    case Key('P', 'N'):
        number();
        if (!none) PageNumber = n;
        break;
    case Key('C', 'P'):
        number();
        if (!none && LineNumber + n - 1 > LinesLeft()) {
            verticalSkip = true;
            skipLines = 254;
        }
        break;
    case Key('P', 'C'): {
        const int b = Byte(InputPointer);
        // DisplayCharacter shows this character as a space, but JustifyLine does not widen it,
        // unless it is the space itself.
        PadCharacter = (b >= 32 && b <= 126) ? b : 124;
        break;
    }
    case Key('D', 'H'):
    case Key('D', 'F'): {
        // The pointer is kept on the byte before the text, because ProcessChar advances before it
        // reads.
        SkipCommand();
        (key == Key('D', 'H') ? HeaderPointer : FooterPointer) = InputPointer;
        std::int64_t p = std::max<std::int64_t>(InputPointer, 0);
        while (mDoc.Has(p) && Byte(p) != 13) p = Read() ? p + 1 : mDoc.Size();
        // Moving to the CR keeps the header or footer line out of the body text. A spent read
        // budget moves to the end of the document instead.
        InputPointer = p;
        break;
    }
    case Key('J', 'O'): Justify = true; break;
    case Key('N', 'J'): Justify = false; break;
    case Key('S', 'S'): LineSpacing = 1; break;
    case Key('C', 'O'): EnablePaging = false; break;
    case Key('E', 'P'): EnablePaging = true; break;
    case Key('D', 'T'):
        for (std::size_t i = 1; i <= 11; ++i) {
            number();
            if (none) {
                // One missing number discards the whole list and restores stops at 10, 20, up to
                // 110. A shorter list without gaps leaves the later stops as they were.
                for (std::size_t k = 1; k <= 11; ++k) TabStops[k] = 10 * static_cast<std::int64_t>(k);
                break;
            }
            TabStops[i] = n;
            if (i == 11) break;
            GetNextChar();
            if (!CarryFlag) break;
        }
        break;
    case Key('G', 'F'): break;
    case Key('O', 'C'):
        do {
            GetNumber();
            GetNextChar();
        } while (CarryFlag);
        break;
    case Key('H', 'P'):
        number();
        HeadingPosition = (none || n > 79) ? 2 : n;
        break;
    case Key('F', 'P'):
        number();
        FootingPosition = (none || n > 79) ? 2 : n;
        break;
    case Key('D', 'P'):
        number();
        PoundSign = none ? 96 : n;
        break;
    case Key('E', 'M'): EnableMessage = true; break;
    case Key('D', 'M'): EnableMessage = false; break;
    case Key('P', 'P'):
        // The digits go straight into the line buffer: page 12 appends "1" and "2".
        for (char digit : std::to_string(PageNumber)) {
            OutputPointer += 1;
            Buf(OutputPointer) = static_cast<std::uint8_t>(digit);
        }
        break;
    case Key('L', 'M'):
        number();
        // Sets the same margin as FL, but a missing number keeps the old value instead of giving
        // 0.
        if (!none) FLValue = n;
        break;
    case Key('U', 'S'):
        Underline = true;
        mSink.SetUnderline(true);
        break;
    case Key('U', 'E'):
        Underline = false;
        mSink.SetUnderline(false);
        break;
    case Key('D', 'S'):
        DoubleStrike = true;
        mSink.SetBold(true);
        break;
    case Key('D', 'E'):
        DoubleStrike = false;
        mSink.SetBold(false);
        break;
    case Key('E', 'S'): break;
    case Key('*', 0): break;
    case Key('F', 'I'):
        OutputPointer = 0;
        CurIndent = 0;
        FullyIndentMode = true;
        break;
    default: break;
    }
    SkipCommand();
    // Must come after SkipCommand, which always ends with CarryFlag clear and would lose the
    // request.
    if (verticalSkip) {
        RegX = skipLines;
        RegA = kVerticalSkip;
        CarryFlag = true;
    }
}

// Runs the group of deferred commands at StackPointer and leaves the pointer on the next group.
// Each marked character must trigger exactly one call, in line order, or later commands would run
// at the wrong place.
void Formatter::EmbeddedCommandSequence() {
    const std::int64_t saved = InputPointer;
    while (StackPointer >= 0 && static_cast<std::size_t>(StackPointer) < Stack.size()) {
        InputPointer = Stack[static_cast<std::size_t>(StackPointer)].InputPointer;
        int option = 0;
        std::string name;
        FindCommand(option, name);
        if (!CarryFlag) {
            InputPointer += 3;
            CommandType1(name);
            SkipCommand();
        }
        StackPointer += 1;
        // The 0 is tested only after a command has run, so a command at document position 0 is not
        // taken for the end of a group.
        if (static_cast<std::size_t>(StackPointer) >= Stack.size() ||
            Stack[static_cast<std::size_t>(StackPointer)].InputPointer == 0)
            break;
    }
    StackPointer += 1;
    // The commands moved InputPointer through their own arguments; the next line must go on where
    // reading stopped.
    InputPointer = saved;
}

// Moves to the next argument. CarryFlag is set when a comma was found, with InputPointer behind
// it, and clear when the command is over.
void Formatter::GetNextChar() {
    std::int64_t p = InputPointer;
    for (;;) {
        // A spent read budget counts as the end of the document, which also ends the loops built
        // on this method.
        const int b = Read() ? Byte(p) : -1;
        if (b < 0 || b == 7 || b == 13) {
            InputPointer = p;
            CarryFlag = false;
            return;
        }
        if (b == 2) {
            // Stops one byte short, so that ProcessChar's advance lands on the new command's byte
            // 2.
            InputPointer = p - 1;
            CarryFlag = false;
            return;
        }
        if (b == 44) {
            InputPointer = p + 1;
            CarryFlag = true;
            return;
        }
        ++p;
    }
}

void Formatter::SkipCommand() {
    do GetNextChar();
    while (CarryFlag);
}

// Reads at most three digits through RegY, so "1234" gives 123. CarryFlag is set only when there
// is no digit at all, which lets callers tell a missing number from 0.
std::int64_t Formatter::GetNumber() {
    RegY = 0;
    std::int64_t value = GetDigit();
    if (CarryFlag) return 0;
    RegY = 1;
    const std::int64_t second = GetDigit();
    if (!CarryFlag) {
        value = value * 10 + second;
        RegY = 2;
        const std::int64_t third = GetDigit();
        if (!CarryFlag) value = value * 10 + third;
    }
    // The digit that ended the number set the flag, yet a number was found.
    CarryFlag = false;
    return value;
}

std::int64_t Formatter::GetDigit() {
    const int b = Byte(InputPointer + RegY);
    if (b >= '0' && b <= '9') {
        CarryFlag = false;
        return b - '0';
    }
    CarryFlag = true;
    return 0;
}

}  // namespace WordWise
