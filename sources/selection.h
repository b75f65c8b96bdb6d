// The files of the source specifications collected into the file table, for
// the dialogue and the unattended runs alike: each ordinary file a
// specification matches, and each file once (the same device and inode).
#pragma once

#include "model/run_state.h"

namespace sources {

// What the selection tells its caller of the matches it does not select.
class SelectionNotes {
public:
    virtual ~SelectionNotes() = default;
    // A match the table holds already, as `path` (the specification's
    // directory and the name it found); file row `row` holds it.
    virtual void already_selected(const model::RunState& rs, const char* path, int row) = 0;
};

enum class Collected {
    some,      // files added
    none,      // nothing matched
    only_held, // every match was a file the table holds already
    too_many,  // taken back whole: it would pass the table's size
};

// Collects the matches of specification `spec_no` (its full path in
// rs.paths) behind row *count, which grows by the files added.
Collected collect(model::RunState& rs, int spec_no, int* count, SelectionNotes& notes);

// The selection of an unattended run: each word a specification of its own,
// made full as the dialogue makes it; a word that adds nothing takes no
// number. On ok the table holds rs.n files, ordered by size.
struct WordsSelected {
    enum Result { ok, no_full_path, too_many_files, too_many_specifications } result;
    int word; // the word that failed
};
class WordNotes : public SelectionNotes {
public:
    // The word added no file: it matched none, or (has_matched) only files
    // held already.
    virtual void adds_nothing(const char* word, bool has_matched) = 0;
};
WordsSelected select_words(model::RunState& rs, const char* const* words, int word_count, WordNotes& notes);

// Orders rows 0 .. count - 1 by size, largest first; equal sizes keep
// their order.
void sort_by_size(model::RunState& rs, int count);

} // namespace sources
