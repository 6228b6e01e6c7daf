// Names of their own for objects of one folder or directory whose names would
// otherwise be the same: the export's host names and the import's disc names.
//
// The first object keeps its name; each later one gets "~2", "~3", ... added,
// the first such name that is free: not given already (nor, where a companion
// suffix is named, its companion) and not reserved for another object that is
// still to come. A name with a length limit is cut to leave room for the tail,
// and characters a name may not hold become "_" in front of the tail.
//
//   DistinctNames names(DistinctNames::Form{}, {"X_Y"});
//   names.Next("X_Y");   // "X_Y"
//   names.Next("X_Y");   // "X_Y~2"
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace catalogue {

class DistinctNames {
public:
    struct Form {
        bool ignoreCase = false;    // names compare with the letters a to z upper-cased, as ADFS does
        std::size_t maxLength = 0;  // the longest name allowed; 0 for no limit
        std::string companion;      // a name with this added must be free too ("" for none)
        std::string notInTail;      // characters that become "_" in a name given a tail
    };

    DistinctNames() = default;
    // `reserved`: the names objects still to come are meant to have.
    explicit DistinctNames(Form form, const std::vector<std::string>& reserved = {});

    // Marks `name` as given (an object that already has it).
    void Take(const std::string& name);
    // True when `name` has been given.
    bool Taken(const std::string& name) const;
    // The name for the next object, whose name would be `name`: that name when
    // it has not been given, else the first free one with a tail. It is given.
    std::string Next(const std::string& name);

private:
    std::string Key(const std::string& name) const;
    bool Free(const std::string& name, bool own) const;

    Form mForm;
    std::set<std::string> mReserved;  // by Key, companions included
    std::set<std::string> mTaken;     // by Key, companions included
};

// Names for a message: "A, B, C", the first `most` of them, then how many
// more there are ("A, B, 3 More").
std::string NameList(const std::vector<std::string>& names, std::size_t most = 20);

}  // namespace catalogue
