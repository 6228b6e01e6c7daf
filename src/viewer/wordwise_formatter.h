// The WordWise formatter: reads a document byte by byte, builds one line at a
// time (indent, tabs, word wrap), reshapes it (justified, centred, flush
// right), carries out the embedded commands, and emits every printed
// character, one at a time, to a character sink that also follows underline
// and bold. The page loop that drives it is Formatter::Preview.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>

#include "viewer/wordwise_state.h"

namespace WordWise {

// The document's bytes. A position outside them reads as the end of the
// document, so a command cut off at the end reads no byte that follows it.
class DocumentReader {
public:
    explicit DocumentReader(std::span<const std::uint8_t> bytes) : mBytes(bytes) {}
    [[nodiscard]] std::int64_t Size() const { return static_cast<std::int64_t>(mBytes.size()); }
    [[nodiscard]] bool Has(std::int64_t p) const { return p >= 0 && p < Size(); }
    // The byte at p, or -1 outside the document.
    [[nodiscard]] int At(std::int64_t p) const { return Has(p) ? mBytes[static_cast<std::size_t>(p)] : -1; }

private:
    std::span<const std::uint8_t> mBytes;
};

// Where the formatter's characters go.
class CharSink {
public:
    virtual ~CharSink() = default;
    // One printed character: its code point (13 ends a line).
    virtual void PutChar(char32_t code) = 0;
    // Underline and bold of the characters put from now on.
    virtual void SetUnderline(bool on) = 0;
    virtual void SetBold(bool on) = 0;
    // False once the sink takes nothing more; the preview then stops.
    [[nodiscard]] virtual bool Open() const { return true; }
    // A message box is about to be shown: make what was put so far visible.
    virtual void BeforeMessage() {}
};

class Formatter : public State {
public:
    Formatter(DocumentReader document, CharSink& sink);

    // The whole preview: DoInit, then page after page to the end of the document.
    void Preview();

    // --- the line engine ---
    void ProcessChar();
    void ProcessSpace();
    void PrepareLine();
    void FormatOutputBuffer();
    void MoveOutputBuffer(std::int64_t a);
    void FullyIndentLine();
    void CentreLine();
    void JustifyLine();
    void PadSpaces(std::int64_t n);
    void DisplayOutputBuffer();
    void DisplayCharacter(std::int64_t code);
    void DisplayCR();
    [[nodiscard]] std::int64_t LinesLeft() const { return PageLength - BottomSpace; }
    void DisplayHeader();
    void DisplayFooter();

    // --- embedded commands ---
    void ProcessCommand();
    // Looks up the command whose byte 2 is at InputPointer; CarryFlag clear when found.
    void FindCommand(int& option, std::string& name);
    void SubCommand(int option, const std::string& name);
    void CommandType1(const std::string& name);
    void EmbeddedCommandSequence();
    void GetNextChar();
    void SkipCommand();
    std::int64_t GetNumber();
    std::int64_t GetDigit();

    // At most this many "Unrecognised Command" boxes in one preview, each
    // command name at most once, so a damaged document cannot trap the user
    // in an endless row of boxes.
    static constexpr int kMaxMessages = 10;

    // Header and footer lines are read again for every page, so a document
    // can make the formatter read its bytes far more often than once. An
    // ordinary document reads each byte a few times, a hundred at most (one
    // line a page under long header and footer lines); past this many reads
    // per byte the rest of the document is taken as absent, so no document
    // keeps the formatter busy for long.
    static constexpr std::int64_t kReadsPerByte = 256;
    static constexpr std::int64_t kMinReads = std::int64_t{1} << 20;
    // Bytes read so far in this preview, and the most it may read.
    [[nodiscard]] std::int64_t Reads() const { return mReads; }
    [[nodiscard]] std::int64_t ReadBudget() const { return mReadBudget; }

private:
    [[nodiscard]] int Byte(std::int64_t p) const { return mDoc.At(p); }
    // Counts one byte read; false once the budget is spent.
    bool Read() { return ++mReads <= mReadBudget; }
    std::uint8_t& Buf(std::int64_t p);
    void ShowBlock(std::int64_t lines, std::int64_t textLine, std::int64_t pointer);
    void ReportUnrecognised(const std::string& name);

    DocumentReader mDoc;
    CharSink& mSink;
    std::set<std::string> mReported;
    int mMessages = 0;
    std::int64_t mReads = 0;
    std::int64_t mReadBudget = 0;
};

}  // namespace WordWise
