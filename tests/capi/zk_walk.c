/*
 * Drives the C interface end to end over a sample archive and yields 0 or the number of the first
 * check that failed. The stages run in a fixed order, and a failure skips those after it: the
 * sample is read, copied, exported, and finally misuse is tried. That last stage depends on the
 * file the copying stage committed and then writes to it, so the two cannot be swapped. Text and
 * bytes are compared by small local helpers instead of C library calls, which lets a program
 * without a C runtime link this code. Progress and failures leave through the say callback alone.
 */
#include "zk_walk.h"

#include <zelkelvo.h>

/* The first Position of Part_1.3DRep and the BackgroundColor of the main document, as
 * `kelvo sample` writes them. */
static const double first_position[3] = {1.247556205, 0, 9.921875};
static const float background[4] = {0.1255f, 0.1882f, 0.251f, 1.0f};
/* Step 24 demands exactly this many Position children, so it has to change together with the
   geometry of the sample's part. */
#define POSITIONS_PER_PART 128

/* Returns 1 for equal strings. NULL equals nothing, not even another NULL, so a missing attribute
   or name simply counts as no match and callers need no check of their own. */
static int same_text(const char* a, const char* b) {
    if (a == NULL || b == NULL) {
        return 0;
    }
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    /* The loop ends at the first difference or at the end of a. Both characters are equal here
       only if both strings ended together: "ab" against "abc" compares '\0' with 'c' and gives 0. */
    return *a == *b;
}

/* Both buffers must hold at least size bytes. A size of 0 gives 1 without reading either pointer. */
static int same_bytes(const void* a, const void* b, size_t size) {
    const unsigned char* x = (const unsigned char*)a;
    const unsigned char* y = (const unsigned char*)b;
    size_t at;
    for (at = 0; at < size; ++at) {
        if (x[at] != y[at]) {
            return 0;
        }
    }
    return 1;
}

/* Testing the difference and its negation replaces a call to fabs. A tolerance of 0 demands
   equality, and a NaN fails both comparisons and so is never near anything. */
static int near(double a, double b, double tolerance) {
    const double difference = a - b;
    return difference <= tolerance && -difference <= tolerance;
}

/* Each step names itself; a failed one says why and ends the walk with its number. */
#define STEP(number, condition)                                                                    \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            say("failed: step " #number ": " #condition);                                          \
            say(zk_last_error());                                                                  \
            return number;                                                                         \
        }                                                                                          \
    } while (0)

/* Counts the elements of the tree below root and reads every colour (xsi:type RGBAColorType)
 * in it, depth first without recursion. Returns the number of colours, or -1 when one cannot be
 * read; *elements receives the number of elements and *found the background's colour. */
static int read_colors(const zk_element* root, size_t* elements, float found[4]) {
    /* The root is counted as an element but not itself tested for a colour; only its descendants
       are. */
    const zk_element* at = root;
    size_t next[64]; /* per depth: the index of the next child to visit */
    int depth = 0;
    int colors = 0;
    *elements = 1;
    next[0] = 0;
    /* Each pass goes down to the next unvisited child or back up to the parent. For a root with
       children A and B, where A has a child C, the order is A, C, back to A, back to the root, B,
       and *elements ends at 4. */
    for (;;) {
        /* The depth test keeps next[] within its 64 slots, since a descent writes next[depth + 1]. */
        if (next[depth] < zk_element_child_count(at) && depth + 1 < 64) {
            at = zk_element_child(at, next[depth]++);
            /* The slot may still hold the count of an earlier sibling's subtree at this depth, so
               it starts again at 0 for the new element. */
            next[++depth] = 0;
            ++*elements;
            if (same_text(zk_element_attribute(at, "xsi:type"), "RGBAColorType")) {
                float rgba[4];
                if (zk_read_color(at, rgba) != ZK_S_OK) {
                    return -1;
                }
                /* If several elements bear this name, the last one visited stays in found; with
                   none, found keeps the caller's values. */
                if (same_text(zk_element_name(at), "BackgroundColor")) {
                    int index;
                    for (index = 0; index < 4; ++index) {
                        found[index] = rgba[index];
                    }
                }
                ++colors;
            }
            /* Goes round again at once so that the children of the element just entered come
               before its siblings. */
            continue;
        }
        /* Back at the root with no child left, the walk is complete. */
        if (depth == 0) {
            return colors;
        }
        at = zk_element_parent(at);
        --depth;
    }
}

/* Reads the points of a representation's GeometricRepresentationSet. Returns their number, or
 * -1 when one cannot be read; first receives the first. */
static int read_points(const zk_element* representation, double first[3]) {
    const zk_element* set = zk_element_find_child(representation, "GeometricRepresentationSet");
    size_t index;
    int points = 0;
    if (set == NULL) {
        return -1;
    }
    for (index = 0; index < zk_element_child_count(set); ++index) {
        const zk_element* child = zk_element_child(set, index);
        if (same_text(zk_element_name(child), "Position")) {
            double xyz[3];
            if (zk_read_point(child, xyz) != ZK_S_OK) {
                return -1;
            }
            /* Later points are still parsed, to show that each can be read, but only the first is
               kept. Without any Position, first is left untouched. */
            if (points == 0) {
                first[0] = xyz[0], first[1] = xyz[1], first[2] = xyz[2];
            }
            ++points;
        }
    }
    return points;
}

/* Walks the sample: entries, main document, colours and points. Documents outlive the archive. */
static int walk_sample(const char* sample, zk_walk_say say) {
    zk_archive* archive = NULL;
    zk_document* product = NULL;
    zk_document* part = NULL;
    const char* main_name = NULL;
    const char* name = NULL;
    size_t count = 0, index = 0, elements = 0;
    unsigned long long size = 0, compressed = 0;
    /* This and the -1 below are starting values that step 15 would reject, so a call that reports
       success without filling them does not pass. */
    unsigned int method = 99;
    int encrypted = -1;
    double point[3] = {0, 0, 0};
    float color[4] = {0, 0, 0, 0};
    STEP(10, zk_archive_open(sample, &archive) == ZK_S_OK);
    STEP(11, zk_archive_entry_count(archive, &count) == ZK_S_OK && count >= 3);
    STEP(12,
         zk_archive_entry_name(archive, 0, &name) == ZK_S_OK && same_text(name, "Manifest.xml"));
    STEP(13, zk_archive_find(archive, "Part_1.3DRep", &index) == ZK_S_OK && index < count);
    STEP(14, zk_archive_entry_size(archive, index, &size, &compressed) == ZK_S_OK && size > 0 &&
                 compressed > 0 && compressed < size);
    STEP(15, zk_archive_entry_method(archive, index, &method, &encrypted) == ZK_S_OK &&
                 same_text(zk_method_name(method), "deflate") && encrypted == 0);
    /* A name that is absent is an ordinary answer for a search, S_FALSE, whereas reading such an
       entry in step 58 is a failure. index is not used after this. */
    STEP(16, zk_archive_find(archive, "Missing.3DRep", &index) == ZK_S_FALSE);
    STEP(17, zk_archive_main_document(archive, &main_name) == ZK_S_OK &&
                 same_text(main_name, "Product.kelvo"));
    STEP(18, zk_archive_document(archive, main_name, &product) == ZK_S_OK);
    /* The same entry that step 13 found by its plain name is reached here through a URN. */
    STEP(19, zk_archive_document(archive, "urn:KELVO:Representation:loc:Part_1.3DRep", &part) ==
                 ZK_S_OK);
    /* Closed on purpose before the documents are examined: the steps below use both of them
       without the archive. main_name was last needed in step 18. */
    zk_archive_close(archive);

    STEP(20, same_text(zk_element_name(zk_document_root(product)), "Model"));
    STEP(21, read_colors(zk_document_root(product), &elements, color) >= 4 && elements > 50);
    /* Both sides are floats widened to double, so the tolerance leaves room for rounding in the
       last places. */
    STEP(22, near(color[0], background[0], 1e-6) && near(color[1], background[1], 1e-6) &&
                 near(color[2], background[2], 1e-6) && near(color[3], background[3], 1e-6));
    STEP(23, same_text(zk_element_name(zk_document_root(part)), "Representation") &&
                 same_text(zk_element_attribute(zk_document_root(part), "name"), "Part_1_Rep"));
    STEP(24, read_points(zk_document_root(part), point) == POSITIONS_PER_PART);
    /* The middle coordinate is exactly 0 in the sample and is compared with no tolerance. */
    STEP(25, near(point[0], first_position[0], 1e-12) && near(point[1], first_position[1], 0) &&
                 near(point[2], first_position[2], 1e-12));
    zk_document_free(product);
    zk_document_free(part);
    say("walked the sample: entries, documents, colours and points");
    return 0;
}

/* Copies every entry of the sample into a new archive, checks the copy and reads it back. */
static int copy_sample(const char* sample, const char* copy, zk_walk_say say) {
    zk_archive* source = NULL;
    zk_archive* copied = NULL;
    zk_writer* writer = NULL;
    char* report = NULL;
    size_t count = 0, copied_count = 0, index;
    STEP(30, zk_archive_open(sample, &source) == ZK_S_OK);
    STEP(31, zk_archive_entry_count(source, &count) == ZK_S_OK);
    STEP(32, zk_writer_open(copy, 9, &writer) == ZK_S_OK);
    for (index = 0; index < count; ++index) {
        const char* name = NULL;
        void* data = NULL;
        size_t size = 0;
        int added;
        STEP(33, zk_archive_entry_name(source, index, &name) == ZK_S_OK);
        /* The data must be followed by a zero byte that size does not count, so a text entry can
           be used as a C string. */
        STEP(34, zk_archive_read(source, name, &data, &size) == ZK_S_OK && size > 0 &&
                     ((const char*)data)[size] == '\0');
        /* The result is kept and the data freed first, because a failing STEP returns from the
           function at once. */
        added = zk_writer_add(writer, name, data, size);
        zk_free(data);
        STEP(35, added == ZK_S_OK);
    }
    STEP(36, zk_writer_commit(writer) == ZK_S_OK);
    STEP(37, zk_check(copy, &report) == ZK_S_OK && report != NULL && report[0] == '{');
    zk_free(report);

    STEP(38, zk_archive_open(copy, &copied) == ZK_S_OK);
    /* Equal counts, together with the comparison by name below, rule out entries lost or added in
       the copy. */
    STEP(39, zk_archive_entry_count(copied, &copied_count) == ZK_S_OK && copied_count == count);
    for (index = 0; index < count; ++index) {
        const char* name = NULL;
        void* original = NULL;
        void* again = NULL;
        size_t original_size = 0, again_size = 0;
        int same;
        STEP(40, zk_archive_entry_name(source, index, &name) == ZK_S_OK);
        STEP(41, zk_archive_read(source, name, &original, &original_size) == ZK_S_OK);
        STEP(42, zk_archive_read(copied, name, &again, &again_size) == ZK_S_OK);
        /* The sizes are compared first, so same_bytes never reads past the shorter buffer. */
        same = original_size == again_size && same_bytes(original, again, again_size);
        zk_free(original);
        zk_free(again);
        STEP(43, same);
    }
    zk_archive_close(copied);
    zk_archive_close(source);
    say("copied the sample, checked the copy and read it back");
    return 0;
}

/* Exports the sample as binary glTF to memory and to a file. */
static int export_sample(const char* sample, const char* glb_path, zk_walk_say say) {
    void* glb = NULL;
    size_t size = 0;
    char* report = NULL;
    STEP(70, zk_export_glb(sample, &glb, &size, &report) == ZK_S_OK && report != NULL &&
                 size > 12 && same_bytes(glb, "glTF", 4));
    zk_free(report);
    zk_free(glb);
    STEP(71, zk_export_gltf(sample, glb_path, NULL) == ZK_S_OK);
    /* glb still holds the pointer freed above and size the old length, so this also shows that a
       failed export resets both. The report is optional, as the NULL here and in step 71 shows. */
    STEP(72, zk_export_glb("no such folder/none.kelvo", &glb, &size, NULL) == ZK_E_FAIL &&
                 glb == NULL && size == 0);
    say("exported the sample as binary glTF");
    return 0;
}

/* Bad input gives a result code and a message. */
static int refuse_bad_input(const char* sample, const char* copy, zk_walk_say say) {
    /* This handle, data and report start as non-null dummies, so the NULL checks below prove that
       the failing call cleared them. They must not be passed on before that. */
    zk_archive* archive = (zk_archive*)1;
    zk_writer* writer = NULL;
    const char* name = "unchanged";
    size_t count = 0;
    void* data = (void*)1;
    size_t size = 1;
    char* report = (char*)1;
    STEP(50, same_text(zk_result_name(ZK_E_INVALIDARG), "E_INVALIDARG") &&
                 zk_result_name(12345) == NULL && zk_version()[0] != '\0');
    STEP(51, zk_archive_open(NULL, &archive) == ZK_E_INVALIDARG && archive == NULL &&
                 zk_last_error()[0] != '\0');
    /* C3 opens a two-byte UTF-8 sequence, but 28 cannot continue one. Such a path is an invalid
       argument, while the well-formed path of a missing file in step 53 is a plain failure. */
    STEP(52, zk_archive_open("bad-\xC3\x28.kelvo", &archive) == ZK_E_INVALIDARG);
    STEP(53, zk_archive_open("no such folder/none.kelvo", &archive) == ZK_E_FAIL);
    STEP(54, zk_archive_entry_count(NULL, &count) == ZK_E_INVALIDARG);
    STEP(55, zk_archive_open(sample, &archive) == ZK_S_OK);
    STEP(56, zk_archive_entry_count(archive, &count) == ZK_S_OK);
    /* Valid indexes end at count - 1, so count is the first one refused. Unlike the open in step
       51, this failure leaves the output as it was. */
    STEP(57, zk_archive_entry_name(archive, count, &name) == ZK_E_INVALIDARG &&
                 same_text(name, "unchanged"));
    STEP(58, zk_archive_read(archive, "Missing.3DRep", &data, &size) == ZK_E_FAIL && data == NULL &&
                 size == 0);
    zk_archive_close(archive);
    STEP(59, zk_element_name(NULL) == NULL && zk_element_child(NULL, 0) == NULL &&
                 zk_read_point(NULL, NULL) == ZK_E_INVALIDARG);
    STEP(60, zk_check("no such folder/none.kelvo", &report) == ZK_E_FAIL && report == NULL);
    /* 10 is just past the accepted values; 9, 0 and -1 are all used successfully in this walk. */
    STEP(61, zk_writer_open(copy, 10, &writer) == ZK_E_INVALIDARG && writer == NULL);
    STEP(62, zk_writer_open(copy, 0, &writer) == ZK_S_OK);
    STEP(63, zk_writer_add(writer, "a.txt", "a", 1) == ZK_S_OK);
    /* An entry name may be added only once per writer, even with different content. */
    STEP(64, zk_writer_add(writer, "a.txt", "b", 1) == ZK_E_INVALIDARG);
    /* The steps after this use the abandoned handle on purpose and expect a result code from it. */
    zk_writer_abandon(writer);
    STEP(65, zk_writer_add(writer, "b.txt", "b", 1) == ZK_E_INVALIDARG &&
                 zk_writer_commit(writer) == ZK_E_INVALIDARG);
    zk_writer_abandon(writer);
    /* The abandoned writer left the copy as it was; a committed one is refused afterwards. */
    STEP(66, zk_archive_open(copy, &archive) == ZK_S_OK &&
                 zk_archive_entry_count(archive, &size) == ZK_S_OK && size == count);
    zk_archive_close(archive);
    /* This commit changes the copy, so the comparison with the sample's count in step 66 has to
       come first. NULL is accepted as data when the size is 0. */
    STEP(67, zk_writer_open(copy, -1, &writer) == ZK_S_OK &&
                 zk_writer_add(writer, "empty.txt", NULL, 0) == ZK_S_OK &&
                 zk_writer_commit(writer) == ZK_S_OK);
    STEP(68, zk_writer_add(writer, "late.txt", "x", 1) == ZK_E_INVALIDARG &&
                 zk_writer_commit(writer) == ZK_E_INVALIDARG && zk_last_error()[0] != '\0');
    /* An empty entry still yields a non-null buffer, which tells it apart from the failed read in
       step 58 and has to be freed like any other. */
    STEP(69, zk_archive_open(copy, &archive) == ZK_S_OK &&
                 zk_archive_read(archive, "empty.txt", &data, &size) == ZK_S_OK && size == 0 &&
                 data != NULL);
    zk_free(data);
    zk_archive_close(archive);
    say("bad input gave result codes and messages");
    return 0;
}

/* Returns 0 or the failed step's number. Numbers are unique across the stages but do not follow
   running order: the export, steps 70 to 72, runs before steps 50 to 69. */
int zk_walk(const char* sample, const char* copy, const char* glb, zk_walk_say say) {
    int failed = walk_sample(sample, say);
    if (failed == 0) {
        failed = copy_sample(sample, copy, say);
    }
    if (failed == 0) {
        failed = export_sample(sample, glb, say);
    }
    if (failed == 0) {
        failed = refuse_bad_input(sample, copy, say);
    }
    return failed;
}
