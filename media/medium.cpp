/*
 * Compares copy identities by the fields their kind uses, and builds failures that carry either an
 * errno or a text, which failure_text turns into words.
 */
#include "media/medium.h"

#include <cstdio>
#include <cstring>

namespace media {

bool operator==(const CopyId& a, const CopyId& b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case CopyId::Kind::none:
        return false; // nothing known: never the same copy
    case CopyId::Kind::file:
        return a.file == b.file;
    case CopyId::Kind::entry:
        return a.image == b.image && a.entry == b.entry;
    }
    return false;
}

Failure no_failure() { return Failure{0, ""}; }

Failure failure_of(int error)
{
    Failure f = no_failure();
    f.error = error;
    return f;
}

Failure failure_saying(const char* text)
{
    Failure f = no_failure();
    // Text beyond 191 bytes is cut; an empty one gives a value that is_failure takes for success.
    std::snprintf(f.text, sizeof f.text, "%s", text);
    return f;
}

// The pointer may lead into `f` itself, so it must not outlive it; strerror's may be overwritten
// by a later call.
const char* failure_text(const Failure& f) { return f.text[0] != '\0' ? f.text : std::strerror(f.error); }

} // namespace media
