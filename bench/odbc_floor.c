/* odbc-floor: the work no run of the tool can avoid, as its lower bound. It
 * reads the key file and the system file the run reads, takes the DATABASE,
 * LOGIN, PASS and DB_SYSTEM records in the simplest way (first record with
 * that key), decrypts their values with OpenSSL's Blowfish, then makes one
 * ODBC 3 connect and one statement and says goodbye. Plain C with no code of
 * ours: what the tool costs beyond this is its own.
 *
 * Usage: odbc-floor SYSTEM-FILE STATEMENT
 * The key file is the one ZANDOREX_KEY_FILE names. Exit: 0 done, 100 no
 * data, 1 the statement failed, 255 no connection, 2 bad input. */
#define OPENSSL_SUPPRESS_DEPRECATED /* BF_* are deprecated in OpenSSL 3, not gone */
#include <openssl/blowfish.h>
#include <openssl/crypto.h>
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { kMaxKeyBytes = 72, kBlockChars = 16, kBlockBytes = 8, kNames = 4 };

static const char* const kNamesWanted[kNames] = {"DATABASE", "LOGIN", "PASS", "DB_SYSTEM"};

/* The whole file, zero-terminated; NULL when it cannot be read. */
static char* ReadAll(const char* path, size_t* size) {
    FILE* f = fopen(path, "rb");
    if (f == NULL) return NULL;
    char* text = NULL;
    size_t got = 0;
    if (fseek(f, 0, SEEK_END) == 0) {
        const long end = ftell(f);
        rewind(f);
        text = end >= 0 ? malloc((size_t)end + 1) : NULL;
        if (text != NULL) got = fread(text, 1, (size_t)end, f);
    }
    fclose(f);
    if (text == NULL) return NULL;
    text[got] = '\0';
    *size = got;
    return text;
}

static int HexDigit(char c) {
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : c - '0';
}

/* The value text's blocks hold two 32-bit words each, little-endian; OpenSSL
 * reads them big-endian, so each word's bytes are turned round both ways. */
static void SwapWords(unsigned char* b) {
    for (int w = 0; w < kBlockBytes; w += 4) {
        unsigned char t = b[w];
        b[w] = b[w + 3];
        b[w + 3] = t;
        t = b[w + 1];
        b[w + 1] = b[w + 2];
        b[w + 2] = t;
    }
}

/* The plain text of len characters of value text, up to its first zero byte. */
static char* Decrypt(const BF_KEY* key, const char* text, size_t len) {
    const size_t blocks = len / kBlockChars;
    unsigned char* plain = calloc(blocks * kBlockBytes + 1, 1);
    if (plain == NULL) return NULL;
    for (size_t k = 0; k < blocks; ++k) {
        unsigned char in[kBlockBytes];
        for (int i = 0; i < kBlockBytes; ++i) {
            const char* h = text + k * kBlockChars + 2 * i;
            in[i] = (unsigned char)(HexDigit(h[0]) * 16 + HexDigit(h[1]));
        }
        SwapWords(in);
        BF_ecb_encrypt(in, plain + k * kBlockBytes, key, BF_DECRYPT);
        SwapWords(plain + k * kBlockBytes);
    }
    return (char*)plain;
}

/* Line B of a record is NUMBER;KEY;VALUE; line A (;SECTION;...) only pairs. */
static int LookUp(const char* text, const BF_KEY* key, char* values[kNames]) {
    int found = 0;
    const char* line = text;
    for (int b = 0; *line != '\0' && found < kNames; b = !b) {
        const char* end = strchr(line, '\n');
        if (end == NULL) end = line + strlen(line);
        const char* k = b ? memchr(line, ';', (size_t)(end - line)) : NULL;
        const char* v = k != NULL ? memchr(k + 1, ';', (size_t)(end - k - 1)) : NULL;
        for (int n = 0; v != NULL && n < kNames; ++n) {
            if (values[n] != NULL || strlen(kNamesWanted[n]) != (size_t)(v - k - 1) ||
                memcmp(kNamesWanted[n], k + 1, (size_t)(v - k - 1)) != 0)
                continue;
            values[n] = Decrypt(key, v + 1, (size_t)(end - v - 1));
            ++found;
        }
        line = *end == '\0' ? end : end + 1;
    }
    return found == kNames;
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fputs("usage: odbc-floor SYSTEM-FILE STATEMENT\n", stderr);
        return 2;
    }
    const char* keyPath = getenv("ZANDOREX_KEY_FILE");
    size_t keySize = 0, sysSize = 0;
    char* keyText = keyPath != NULL ? ReadAll(keyPath, &keySize) : NULL;
    char* sysText = ReadAll(argv[1], &sysSize);
    if (keyText == NULL || sysText == NULL) return 2;
    if (keySize > 0 && keyText[keySize - 1] == '\n') --keySize;
    if (keySize > 0 && keyText[keySize - 1] == '\r') --keySize;
    BF_KEY key;
    BF_set_key(&key, keySize < kMaxKeyBytes ? (int)keySize : kMaxKeyBytes,
               (const unsigned char*)keyText);
    char* values[kNames] = {NULL, NULL, NULL, NULL};
    const int complete = LookUp(sysText, &key, values);
    OPENSSL_cleanse(&key, sizeof key);
    OPENSSL_cleanse(keyText, keySize);
    free(keyText);
    free(sysText);
    if (!complete) return 2;

    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)(SQLLEN)SQL_OV_ODBC3, SQL_IS_INTEGER);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    SQLRETURN rc = SQLConnect(dbc, (SQLCHAR*)values[0], SQL_NTS, (SQLCHAR*)values[1], SQL_NTS,
                              (SQLCHAR*)values[2], SQL_NTS);
    OPENSSL_cleanse(values[2], strlen(values[2]));
    if (rc == SQL_ERROR) return 255;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    rc = SQLExecDirect(stmt, (SQLCHAR*)argv[2], SQL_NTS);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    for (int n = 0; n < kNames; ++n) free(values[n]);
    if (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) return 0;
    return rc == SQL_NO_DATA ? 100 : 1;
}
