/* Writes an archive, reads it back and parses its document through the installed C interface;
 * exits 0 when everything came back. */
#include <zelkelvo.h>

#include <stdio.h>
#include <string.h>

int main(void) {
    static const char text[] = "<Model><Position>1 2 3</Position></Model>";
    zk_writer* writer = NULL;
    zk_archive* archive = NULL;
    zk_document* document = NULL;
    double xyz[3] = {0, 0, 0};
    /* The && chain stops at the first failure, so no later call gets a handle that an earlier one
       failed to fill. The commit must come before the open, because the archive is read back from
       the same path. Small whole numbers survive parsing to double exactly, so == is enough here. */
    int ok = zk_writer_open("consumer.kelvo", -1, &writer) == ZK_S_OK &&
             zk_writer_add(writer, "Product.kelvo", text, strlen(text)) == ZK_S_OK &&
             zk_writer_commit(writer) == ZK_S_OK &&
             zk_archive_open("consumer.kelvo", &archive) == ZK_S_OK &&
             zk_archive_document(archive, "Product.kelvo", &document) == ZK_S_OK &&
             zk_read_point(zk_element_child(zk_document_root(document), 0), xyz) == ZK_S_OK &&
             xyz[0] == 1 && xyz[1] == 2 && xyz[2] == 3;
    /* Fetched before the release calls below, while the failing call is still the latest one. */
    if (!ok) {
        fprintf(stderr, "consumer: %s\n", zk_last_error());
    }
    zk_document_free(document);
    zk_archive_close(archive);
    printf("zelkelvo %s: %s\n", zk_version(), ok ? "read back" : "FAILED");
    return ok ? 0 : 1;
}
