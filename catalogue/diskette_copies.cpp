/*
 * Collects what a catalogue lists for one diskette by reading it twice. The first pass fills the
 * index and notes serials; from the index comes the last run that wrote the diskette. The second
 * pass goes over the same bytes, asks the index for each line's run and diskette, and keeps the
 * lines that match. The index is shared state, so it is cleared first and the passes cannot change
 * places.
 */
#include "catalogue/diskette_copies.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "catalogue/catalog_index.h"
#include "catalogue/catalog_reader.h"
#include "media/volume_serials.h"

namespace catalogue {

namespace {

class Learning : public LineVisitor {
public:
    bool visit(const CatalogLine& line, const LinePlace& place, char* reason, std::size_t reason_size) override
    {
        // The serials of all lines count, whatever their diskette or run.
        if (line.has_serial)
            media::note_serial_in_use(line.serial);
        return index_learn(line, place, reason, reason_size);
    }
};

// The copy of the name, or a new one behind the others; null when the
// table is full.
DisketteCopy* copy_of(DisketteCopies& copies, const char* name)
{
    for (int k = 0; k < copies.count; ++k) {
        if (std::strcmp(copies.copies[k].name, name) == 0)
            return &copies.copies[k];
    }
    if (copies.count == model::kMaxCopies)
        return nullptr;
    // The slot is counted before it is filled; visit writes all its fields right after.
    return &copies.copies[copies.count++];
}

class Collecting : public LineVisitor {
public:
    explicit Collecting(DisketteCopies& copies) : copies_(copies) {}
    bool visit(const CatalogLine& line, const LinePlace& place, char* reason, std::size_t reason_size) override
    {
        const Disk disk = index_follow(line, place);
        // Siblings are taken before the filter below, so a diskette that has only accepted lines
        // can be one too.
        if (disk.run == copies_.run && disk.diskette != copies_.diskette)
            note_sibling(line);
        // Accepted lines are left out: nothing was copied, and the writer gives them no digest to
        // compare a source with.
        if (disk.diskette != copies_.diskette || disk.run != copies_.run || line.action == CatalogAction::accepted)
            return true;
        DisketteCopy* copy = copy_of(copies_, line.name);
        if (copy == nullptr) {
            std::snprintf(reason, reason_size, "diskette %" PRIu32 " lists more than %d copies", line.diskette,
                          model::kMaxCopies);
            return false;
        }
        // A later line for the same name overwrites the slot: A written, B written, A moved leaves
        // two copies, A then B, with A's data from its last line.
        std::snprintf(copy->name, sizeof copy->name, "%s", line.name);
        std::snprintf(copy->source, sizeof copy->source, "%s", line.source);
        std::snprintf(copy->sha256, sizeof copy->sha256, "%s", line.sha256);
        copy->size = line.size;
        copies_.drive = line.drive;
        copies_.has_number = line.has_number;
        copies_.number = line.number;
        std::snprintf(copies_.label, sizeof copies_.label, "%s", line.label);
        return true;
    }

private:
    // Its drive is known once the diskette's own lines are read: kept are
    // the first others of each drive, and the rebuild asks for those of its
    // own.
    void note_sibling(const CatalogLine& line)
    {
        int on_drive = 0;
        for (int i = 0; i < copies_.sibling_count; ++i) {
            // A sibling already kept stays as its first line described it.
            if (copies_.siblings[i].diskette == line.diskette)
                return;
            on_drive += copies_.siblings[i].drive == line.drive ? 1 : 0;
        }
        // With eight kept on A:, a ninth there is dropped while B: still has room; the second test
        // guards the array, which holds 16.
        if (on_drive == kMaxSiblings || copies_.sibling_count == 2 * kMaxSiblings)
            return;
        SiblingDisk& sibling = copies_.siblings[copies_.sibling_count++];
        sibling.drive = line.drive;
        std::snprintf(sibling.destination, sizeof sibling.destination, "%s", line.destination);
        sibling.diskette = line.diskette;
        sibling.has_number = line.has_number;
        sibling.number = line.number;
    }

    DisketteCopies& copies_;
};

bool say_problem(const CatalogRead& read, const char* catalog_path, char* why, std::size_t why_size)
{
    if (read.problem.kind == ReadProblem::none)
        return false;
    problem_text(read.problem, catalog_path, why, why_size);
    return true;
}

} // namespace

bool read_diskette_copies(const char* catalog_path, std::uint32_t diskette, DisketteCopies& copies, char* why,
                          std::size_t why_size)
{
    index_clear();
    Learning learning;
    const CatalogRead learnt = read_catalog(catalog_path, UINT64_MAX, learning);
    if (say_problem(learnt, catalog_path, why, why_size))
        return false;
    copies.diskette = diskette;
    copies.run = last_run_of(diskette);
    copies.count = 0;
    copies.sibling_count = 0;
    copies.label[0] = '\0';
    if (copies.run == 0) {
        char escaped[2 * os::kPathBytes];
        std::snprintf(why, why_size, "%s lists no diskette %" PRIu32, shown(catalog_path, escaped, sizeof escaped),
                      diskette);
        return false;
    }
    Collecting collecting(copies);
    // Bounded by the bytes the first pass read, so lines appended since then cannot turn up
    // without being in the index.
    if (say_problem(read_catalog(catalog_path, learnt.bytes, collecting), catalog_path, why, why_size))
        return false;
    if (has_index_failed()) {
        std::snprintf(why, why_size, "SHA-256 failed in libcrypto");
        return false;
    }
    return true;
}

} // namespace catalogue
