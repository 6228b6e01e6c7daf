// The small in-place editors: a directory's title, an entry's load and execution
// addresses, an entry's R, W and L attributes.
#include "catalogue/catalogue_editors.h"
#include "catalogue/edit_rules.h"
#include "disc/adfs_layout.h"
#include "disc/catalogue_readers.h"
#include "disc/module1.h"
#include "disc/my_disc_img.h"

namespace Module2 {

void SetTitle(std::int64_t sector, const std::string& title) {
    using namespace catalogue;
    if (RefuseUnlessDirectory(sector)) return;
    const RuleResult t = TitleRule(title);
    if (t.refusal) {
        Refuse(*t.refusal);
        return;
    }
    // The array starts as zeros and is written whole, so no tail of a longer old title survives. A
    // title shorter than the field ends with a 13; one that fills it exactly has no terminator.
    std::array<std::uint8_t, adfs::kTitleBytes> field{};
    for (std::size_t i = 0; i < t.text.size(); ++i) field[i] = static_cast<std::uint8_t>(t.text[i]);
    if (t.text.size() < field.size()) field[t.text.size()] = 13;
    Module1::DiscImg->WriteBytes(adfs::DirOffset(sector) + adfs::kDirTitle, field);
    SequenceBump(sector);
}

void SetFileAddr(std::int64_t sector, const std::string& name, const std::string& load, const std::string& exec) {
    using namespace catalogue;
    if (RefuseUnlessDirectory(sector)) return;
    const std::int64_t slot = GetPos(sector, name);
    if (slot < 0) return;
    // Both texts are parsed before either is written, so one bad address leaves the entry
    // untouched. When both are bad, the message names the load address.
    const auto loadValue = ParseHexField(load);
    const auto execValue = ParseHexField(exec);
    if (!loadValue || !execValue) {
        Refuse("Illegal Address : " + (loadValue ? exec : load));
        return;
    }
    const std::int64_t e = EntryAt(sector, slot);
    Put32(e + adfs::kEntryExec, *execValue);
    Put32(e + adfs::kEntryLoad, *loadValue);
    // The value SequenceBump returns for the directory is also stored in the entry just changed.
    Module1::DiscImg->SetData(e + adfs::kEntrySequence, SequenceBump(sector));
}

void SetFileAttr(std::int64_t sector, const std::string& name, bool r, bool w, bool l) {
    using namespace catalogue;
    if (RefuseUnlessDirectory(sector)) return;
    const std::int64_t slot = GetPos(sector, name);
    if (slot < 0) return;
    Entry entry = ReadEntry(sector, slot);
    // An attribute is the top bit of its byte and the low seven bits are kept: 0x41 becomes 0xC1
    // when set and 0x41 again when cleared.
    auto set = [&](int byte, bool on) {
        auto& b = entry[static_cast<std::size_t>(byte)];
        b = on ? static_cast<std::uint8_t>(b | 0x80) : static_cast<std::uint8_t>(b & 0x7F);
    };
    set(adfs::kAttrRead, r);
    set(adfs::kAttrWrite, w);
    set(adfs::kAttrLocked, l);
    const std::int64_t e = EntryAt(sector, slot);
    for (int i = adfs::kAttrRead; i <= adfs::kAttrLocked; ++i) {
        Module1::DiscImg->SetData(e + i, entry[static_cast<std::size_t>(i)]);
    }
    Module1::DiscImg->SetData(e + adfs::kEntrySequence, SequenceBump(sector));
    // The local copy already holds the new bits, so a directory's entry passes them on for the
    // same byte range.
    if (entry[adfs::kAttrDirectory] & 0x80) MirrorOwnName(entry, adfs::kAttrRead, adfs::kAttrLocked);
}

}  // namespace Module2
