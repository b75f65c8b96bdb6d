// Plain 8.3 names for DOS: what a file is called on a diskette written with
// ZEB_NAMES_x=dos. No system calls.
#pragma once

namespace media {

constexpr int kDosNameBytes = 13; // "BASENAME.EXT" and its NUL

// Whether a name is taken on the diskette already (by its own rules), or
// by an earlier file of the same call.
class NameTaken {
public:
    virtual ~NameTaken() = default;
    virtual bool is_taken(const char* dos_name) const = 0;
};

// The 8.3 name `name` gets: upper case; every character but A-Z, 0-9 and
// ! # $ % & ( ) - @ ^ _ ` { } ~ replaced by '_' (a UTF-8 sequence by one);
// spaces and every dot but the last dropped; base cut to 8 and extension to
// 3. A name that changed on the way, or is taken, gets a numeric tail in
// its base ("REPORT~1", "REPOR~10"), the first that is free. The same name
// and the same names taken give the same result. False when no tail up to
// ~999999 is free.
bool dos_name(const char* name, const NameTaken& taken, char (&out)[kDosNameBytes]);

// The DOS names one call has given, so that no two of its files get the
// same; at most kMaxCallDosNames of them.
constexpr int kMaxCallDosNames = 1024;
class CallDosNames {
public:
    void clear() { count_ = 0; }
    // The DOS name of `name`, free on the medium (`on_medium`) and in the
    // call, kept as given; false when none is, or the call has given its
    // most.
    bool give(const char* name, const NameTaken& on_medium, char (&out)[kDosNameBytes]);
    // Whether the call has given `dos_name` (as FAT compares names).
    bool is_given(const char* dos_name) const;

private:
    char names_[kMaxCallDosNames][kDosNameBytes];
    int count_ = 0;
};

} // namespace media
