/* The libsecp256k1 anchor of the ratio benchmark: nothing but the library on
 * the inputs the node's side reads.
 *   verify <folder> [seconds]  the signatures of records.tsv verified against
 *                              their keys and digests, keys and signatures
 *                              parsed beforehand: "verify <per second>"
 *   sign <folder> [seconds]    32-byte digests signed with the keys of
 *                              coins.tsv: "sign <per second>"            */
#include <secp256k1.h>

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#define MAX_ITEMS 2000

/* CPU time of this process: on a loaded machine the time the process waits
 * for a core would otherwise count as work. */
static double now_seconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static int hex_bytes(const char* hex, unsigned char* out, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        unsigned int v;
        if (sscanf(hex + 2 * i, "%2x", &v) != 1)
            return 0;
        out[i] = (unsigned char)v;
    }
    return 1;
}

static FILE* open_input(const char* folder, const char* name) {
    char path[4096];
    snprintf(path, sizeof path, "%s/%s", folder, name);
    FILE* f = fopen(path, "r");
    if (f == NULL) {
        fprintf(stderr, "cannot read %s\n", path);
        exit(1);
    }
    return f;
}

static secp256k1_pubkey keys[MAX_ITEMS];
static secp256k1_ecdsa_signature sigs[MAX_ITEMS];
static unsigned char digests[MAX_ITEMS][32];
static unsigned char secrets[MAX_ITEMS][32];

static char line[1 << 16];

static int run_verify(secp256k1_context* ctx, const char* folder, double seconds) {
    FILE* f = open_input(folder, "records.tsv");
    size_t n = 0;
    while (n < MAX_ITEMS && fgets(line, sizeof line, f) != NULL) {
        unsigned char pub[33];
        unsigned char rs[64];
        char* digest = strchr(line, '\t');
        char* sig = digest ? strchr(digest + 1, '\t') : NULL;
        if (sig == NULL || !hex_bytes(line, pub, 33) || !hex_bytes(digest + 1, digests[n], 32) ||
            !hex_bytes(sig + 1, rs, 64) || !secp256k1_ec_pubkey_parse(ctx, &keys[n], pub, 33) ||
            !secp256k1_ecdsa_signature_parse_compact(ctx, &sigs[n], rs))
            return 1;
        secp256k1_ecdsa_signature_normalize(ctx, &sigs[n], &sigs[n]);
        ++n;
    }
    fclose(f);
    for (size_t i = 0; i < n; ++i) {
        if (!secp256k1_ecdsa_verify(ctx, &sigs[i], digests[i], &keys[i]))
            return 1;
    }
    size_t done = 0;
    const double start = now_seconds();
    double elapsed = 0;
    while (elapsed < seconds) {
        for (size_t i = 0; i < n; ++i)
            done += (size_t)secp256k1_ecdsa_verify(ctx, &sigs[i], digests[i], &keys[i]);
        elapsed = now_seconds() - start;
    }
    printf("verify %.0f\n", (double)done / elapsed);
    return 0;
}

static int run_sign(secp256k1_context* ctx, const char* folder, double seconds) {
    FILE* f = open_input(folder, "coins.tsv");
    size_t n = 0;
    while (n < MAX_ITEMS && fgets(line, sizeof line, f) != NULL) {
        if (!hex_bytes(line, secrets[n], 32))
            return 1;
        /* each input signs its own digest: the coin's txid bytes stand in */
        char* txid = strchr(line, '\t');
        if (txid == NULL || !hex_bytes(txid + 1, digests[n], 32))
            return 1;
        ++n;
    }
    fclose(f);
    size_t done = 0;
    const double start = now_seconds();
    double elapsed = 0;
    while (elapsed < seconds) {
        for (size_t i = 0; i < n; ++i) {
            secp256k1_ecdsa_signature sig;
            done += (size_t)secp256k1_ecdsa_sign(ctx, &sig, digests[i], secrets[i], NULL, NULL);
        }
        elapsed = now_seconds() - start;
    }
    printf("sign %.0f\n", (double)done / elapsed);
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: %s verify|sign <folder> [seconds]\n", argv[0]);
        return 2;
    }
    const double seconds = argc > 3 ? atof(argv[3]) : 1.0;
    secp256k1_context* ctx =
        secp256k1_context_create(SECP256K1_CONTEXT_SIGN | SECP256K1_CONTEXT_VERIFY);
    int rc = 2;
    if (strcmp(argv[1], "verify") == 0)
        rc = run_verify(ctx, argv[2], seconds);
    else if (strcmp(argv[1], "sign") == 0)
        rc = run_sign(ctx, argv[2], seconds);
    if (rc == 1)
        fprintf(stderr, "inputs did not read or verify\n");
    secp256k1_context_destroy(ctx);
    return rc;
}
