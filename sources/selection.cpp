/*
 * Fills the file table from path specifications: each match of a search is compared by file
 * identity with the rows already held, then either copied into the next free row or reported as a
 * duplicate. The search record in the run state carries the current match to the helpers. The
 * unattended selection runs this for one word after another, reuses the slot of a word that added
 * nothing, and sorts only at the end, because new rows are placed by count.
 */
#include "sources/selection.h"

#include <cstring>

#include "os/file_search.h"
#include "os/paths.h"

namespace sources {

namespace {

// The row that holds the file `id` among rows 0 .. count - 1, or -1.
int row_holding(const model::RunState& rs, const os::FileId& id, int count)
{
    for (int row = 0; row < count; ++row) {
        if (rs.copies.selected[row] == id)
            return row;
    }
    return -1;
}

void tell_duplicate(const model::RunState& rs, int spec_no, int row, SelectionNotes& notes)
{
    char dir[os::kPathBytes];
    char pattern[os::kNameBytes];
    char path[os::kPathBytes];
    os::split_path(rs.paths[spec_no], dir, pattern);
    // When directory and name together do not fit, the bare name is reported.
    const bool fits = os::merge_path(path, sizeof path, dir, rs.finfo.ff_name);
    notes.already_selected(rs, fits ? path : rs.finfo.ff_name, row);
}

void take_match(model::RunState& rs, int spec_no, int row)
{
    std::memcpy(rs.f_name[row], rs.finfo.ff_name, sizeof rs.f_name[row]);
    rs.size[row] = rs.finfo.ff_fsize;
    rs.sourcePa[row] = spec_no;
    rs.copies.selected[row] = rs.finfo.ff_id;
}

} // namespace

Collected collect(model::RunState& rs, int spec_no, int* count, SelectionNotes& notes)
{
    int added = 0;
    int matched = 0;
    for (int found = os::findfirst(rs.paths[spec_no], &rs.finfo); found == 0; found = os::findnext(&rs.finfo)) {
        ++matched;
        // Rows added by this same call are searched too, so two links to one file under one
        // pattern give one row.
        const int held = row_holding(rs, rs.finfo.ff_id, *count + added);
        if (held >= 0) {
            tell_duplicate(rs, spec_no, held, notes);
            continue;
        }
        // Tested after the duplicates, so a full table still accepts matches it holds. Leaving
        // before *count is raised keeps this call's rows outside the table.
        if (*count + added == model::kMaxFiles)
            return Collected::too_many;
        take_match(rs, spec_no, *count + added);
        ++added;
    }
    *count += added;
    if (added > 0)
        return Collected::some;
    return matched > 0 ? Collected::only_held : Collected::none;
}

WordsSelected select_words(model::RunState& rs, const char* const* words, int word_count, WordNotes& notes)
{
    int count = 0;
    int spec_no = 0;
    for (int w = 0; w < word_count; ++w) {
        if (spec_no == model::kMaxSources)
            return {WordsSelected::too_many_specifications, w};
        if (!os::fullpath(rs.paths[spec_no], words[w], sizeof rs.paths[spec_no]))
            return {WordsSelected::no_full_path, w};
        switch (collect(rs, spec_no, &count, notes)) {
        case Collected::some:
            ++spec_no;
            break;
        case Collected::none:
            notes.adds_nothing(words[w], false);
            break;
        case Collected::only_held:
            notes.adds_nothing(words[w], true);
            break;
        case Collected::too_many:
            return {WordsSelected::too_many_files, w};
        }
    }
    // An early return above leaves both counts as they were.
    rs.n = count;
    rs.copies.selected_count = count;
    sort_by_size(rs, count);
    return {WordsSelected::ok, word_count};
}

void sort_by_size(model::RunState& rs, int count)
{
    // An insertion sort by adjacent swaps: a row passes only a strictly
    // smaller size, so equal sizes keep the order they were found in.
    for (int row = 1; row < count; ++row) {
        // Sizes 5, 9, 9 become 9, 5, 9 and then 9, 9, 5, where the equal 9 stops the move.
        for (int j = row; j > 0 && rs.size[j - 1] < rs.size[j]; --j)
            model::swap_files(rs, j - 1, j);
    }
}

} // namespace sources
