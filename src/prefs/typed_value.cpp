#include "prefs/typed_value.h"

namespace typed {

static_assert(std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(Kind::FileObject), Value::Storage>,
                             FileObject>,
              "Kind must follow the order of Value::Storage");

const Value* Dictionary::Find(std::string_view key) const {
    auto it = mIndex.find(key);
    return it == mIndex.end() ? nullptr : &mEntries[it->second].second;
}

void Dictionary::Set(const std::string& key, Value value) {
    auto it = mIndex.find(key);
    if (it != mIndex.end()) {
        mEntries[it->second].second = std::move(value);
        return;
    }
    mIndex.emplace(key, mEntries.size());
    mEntries.emplace_back(key, std::move(value));
}

void Dictionary::Clear() {
    // Move the entries out first: dropping a value may drop a dictionary whose
    // destruction reaches back here through a cycle.
    auto entries = std::move(mEntries);
    mEntries.clear();
    mIndex.clear();
}

}  // namespace typed
