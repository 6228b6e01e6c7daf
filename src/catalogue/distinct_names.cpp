#include "catalogue/distinct_names.h"

#include <algorithm>
#include <utility>

#include "disc/adfs_fields.h"

namespace catalogue {

DistinctNames::DistinctNames(Form form, const std::vector<std::string>& reserved) : mForm(std::move(form)) {
    for (const std::string& name : reserved) {
        mReserved.insert(Key(name));
        if (!mForm.companion.empty()) mReserved.insert(Key(name + mForm.companion));
    }
}

std::string DistinctNames::Key(const std::string& name) const { return mForm.ignoreCase ? adfs::UpperName(name) : name; }

void DistinctNames::Take(const std::string& name) {
    mTaken.insert(Key(name));
    if (!mForm.companion.empty()) mTaken.insert(Key(name + mForm.companion));
}

bool DistinctNames::Taken(const std::string& name) const { return mTaken.contains(Key(name)); }

// A name is free when neither it nor its companion has been given; a name
// with a tail must also keep clear of the names reserved for objects to come,
// which an object's own name need not.
bool DistinctNames::Free(const std::string& name, bool own) const {
    for (const std::string& n : {name, name + mForm.companion}) {
        const std::string key = Key(n);
        if (mTaken.contains(key)) return false;
        if (!own && mReserved.contains(key)) return false;
        if (mForm.companion.empty()) break;
    }
    return true;
}

std::string DistinctNames::Next(const std::string& name) {
    std::string stem = name;
    for (char& c : stem) {
        if (mForm.notInTail.find(c) != std::string::npos) c = '_';
    }
    std::string given = name;
    // Each tail is a different name and only finitely many are given or
    // reserved, so some tail is free.
    for (std::size_t k = 2; !Free(given, given == name); ++k) {
        const std::string tail = "~" + std::to_string(k);
        given = stem;
        if (mForm.maxLength > tail.size() && given.size() + tail.size() > mForm.maxLength) {
            given.resize(mForm.maxLength - tail.size());
        }
        given += tail;
    }
    Take(given);
    return given;
}

std::string NameList(const std::vector<std::string>& names, std::size_t most) {
    std::string text;
    const std::size_t named = std::min(names.size(), most);
    for (std::size_t i = 0; i < named; ++i) text += (i ? ", " : "") + names[i];
    if (names.size() > named) text += ", " + std::to_string(names.size() - named) + " More";
    return text;
}

}  // namespace catalogue
