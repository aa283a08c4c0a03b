// ".jsc" decryption (XXTEA with the length word, gzip inside) and the
// file-operation delegate's choice between a script and its ".jsc" twin.

#include "ScriptLoadingSupport.h"

#include "engine/bindings/core/Xxtea.h"

#include <cstdlib>

namespace {

using loadtest::ScriptBundleTest;
using loadtest::writeJsc;

struct Decrypted {
    bool ok = false;
    std::string bytes;
    uint32_t length = 0;
};

// Copies the result by its reported length, so zero bytes inside the payload survive. On failure
// ok stays false and bytes stays empty.
Decrypted decrypt(const std::string& cipher, const std::string& key) {
    Decrypted result;
    uint8_t* out = xxtea_decrypt_with_key(reinterpret_cast<const uint8_t*>(cipher.data()), cipher.size(),
                                          reinterpret_cast<const uint8_t*>(key.data()), uint32_t(key.size()),
                                          &result.length);
    if (out) {
        result.ok = true;
        // Reads one byte past the payload, so the buffer has to hold at least length + 1 bytes.
        EXPECT_EQ(out[result.length], 0) << "terminating zero byte";
        result.bytes.assign(reinterpret_cast<char*>(out), result.length);
        // The decrypted buffer belongs to the caller and comes from malloc, so it is given back
        // with free.
        free(out);
    }
    return result;
}

TEST(XxteaTest, DecryptsWhatAnIndependentEncryptorMadeForKeysOf10_16And20Characters) {
    filetest::ScratchDir dir;
    // One key below, one at and one above the 16 bytes that the cipher uses.
    const std::vector<std::string> keys = {"0123456789", "a3f08c5e-19d7-4b", "0123456789abcdefWXYZ"};
    // The short payloads lie around the four-byte word: "abcd" fills one word exactly, while
    // "abcde" needs a second, padded one. The last payload has a zero byte inside and needs its
    // explicit length of 10, or the string would end at "nul".
    const std::vector<std::string> payloads = {"a", "ab", "abcd", "abcde", "var x = 1;\n", std::string(1000, 'q'),
                                               std::string("nul\0inside", 10)};
    for (const std::string& key : keys) {
        for (const std::string& payload : payloads) {
            writeJsc(dir / "f.jsc", payload, key);
            Decrypted d = decrypt(filetest::readFile(dir / "f.jsc"), key);
            EXPECT_TRUE(d.ok) << "key " << key.size() << " payload " << payload.size();
            EXPECT_EQ(d.bytes, payload);
            EXPECT_EQ(d.length, payload.size());
        }
    }
}

TEST(XxteaTest, ShortKeysArePaddedWithZerosAndLongKeysCutAt16) {
    filetest::ScratchDir dir;
    // Ten characters and six zero bytes make the full 16. The count is passed because the
    // constructor would otherwise stop at the first zero.
    writeJsc(dir / "short.jsc", "padded key", std::string("0123456789\0\0\0\0\0\0", 16));
    EXPECT_EQ(decrypt(filetest::readFile(dir / "short.jsc"), "0123456789").bytes, "padded key");

    writeJsc(dir / "long.jsc", "cut key", "0123456789abcdef");
    EXPECT_EQ(decrypt(filetest::readFile(dir / "long.jsc"), "0123456789abcdefANYTHING").bytes, "cut key");
    // This key differs only in its 16th character, the last one that counts.
    EXPECT_FALSE(decrypt(filetest::readFile(dir / "long.jsc"), "0123456789abcdeX").ok) << "wrong key";
}

TEST(XxteaTest, CiphertextsOfFourBytesOrFewerFail) {
    for (size_t length = 0; length <= 4; ++length) {
        std::string cipher(length, '\x01');
        // Starts at 77, so that the 0 expected below shows the length is written on failure too.
        uint32_t outLength = 77;
        EXPECT_EQ(xxtea_decrypt_with_key(reinterpret_cast<const uint8_t*>(cipher.data()), length,
                                         reinterpret_cast<const uint8_t*>("k"), 1, &outLength),
                  nullptr)
            << length;
        EXPECT_EQ(outLength, 0u);
    }
    // A lone length word of 0 (an empty payload) cannot be told from garbage.
    filetest::ScratchDir dir;
    writeJsc(dir / "empty.jsc", "", "k");
    // An empty payload leaves nothing but the encrypted length word, which is four bytes.
    EXPECT_EQ(filetest::readFile(dir / "empty.jsc").size(), 4u);
    EXPECT_FALSE(decrypt(filetest::readFile(dir / "empty.jsc"), "k").ok);
}

TEST(XxteaTest, LengthWordMustLieWithinTheLastWordOfThePayload) {
    // 8 payload bytes + the length word: n = 3 words, valid lengths 5 .. 8.
    struct Case {
        const char* lengthWord;
        // A length of 4 would have needed only one payload word, and 9 runs past the second.
        // 4294967295 is the largest 32-bit value, so a bounds check that adds to it would wrap
        // around.
        bool ok;
    } cases[] = {{"4", false}, {"5", true}, {"8", true}, {"9", false}, {"0", false}, {"4294967295", false}};
    filetest::ScratchDir dir;
    for (const Case& c : cases) {
        writeJsc(dir / "f.jsc", "12345678", "key", false, c.lengthWord);
        Decrypted d = decrypt(filetest::readFile(dir / "f.jsc"), "key");
        EXPECT_EQ(d.ok, c.ok) << c.lengthWord;
        if (c.ok) {
            // A length of 5 gives "12345": the bytes after it count as padding and are dropped.
            EXPECT_EQ(d.bytes, std::string("12345678").substr(0, std::stoul(c.lengthWord)));
        }
    }
}

TEST(ScriptDecryptTest, GzipInsideIsInflatedUnderACap) {
    filetest::ScratchDir dir;
    // The text is 24 + 5000 = 5024 bytes long, above the 4096 used as a cap below, although the
    // spaces compress to very little.
    const std::string text = "globalThis.answer = 42;\n" + std::string(5000, ' ');
    writeJsc(dir / "g.jsc", text, kDefaultScriptKey, true);
    const std::string cipher = filetest::readFile(dir / "g.jsc");
    std::string out;
    ASSERT_TRUE(jsb_decrypt_script(reinterpret_cast<const uint8_t*>(cipher.data()), cipher.size(), &out));
    EXPECT_EQ(out, text);

    EXPECT_FALSE(jsb_decrypt_script(reinterpret_cast<const uint8_t*>(cipher.data()), cipher.size(), &out, 4096))
        << "more than the cap";
    // The string still held the text of the successful call, so a failing call has to clear it.
    EXPECT_TRUE(out.empty());

    // Gzip magic followed by a broken stream fails instead of giving the bytes.
    writeJsc(dir / "bad.jsc", std::string("\x1f\x8b\x08\x00garbage", 11));
    const std::string badCipher = filetest::readFile(dir / "bad.jsc");
    // Decryption itself succeeds here, as the file was written with the matching key; it is the
    // inflating step that fails.
    EXPECT_FALSE(jsb_decrypt_script(reinterpret_cast<const uint8_t*>(badCipher.data()), badCipher.size(), &out));
}

TEST(ScriptDecryptTest, KeyIsTheOneSetElseTheEnvironmentElseTheDefault) {
    // Each step adds a source of higher rank and leaves the lower one in place, so the results
    // show which one wins and not merely which one exists.
    jsb_clear_jsc_decrypt_key();
    unsetenv("ENGINE_SCRIPT_KEY");
    EXPECT_EQ(jsb_get_jsc_decrypt_key(), kDefaultScriptKey);
    setenv("ENGINE_SCRIPT_KEY", "0badc0de-0000-11", 1);
    EXPECT_EQ(jsb_get_jsc_decrypt_key(), "0badc0de-0000-11");
    jsb_set_jsc_decrypt_key("11111111-2222-33");
    EXPECT_EQ(jsb_get_jsc_decrypt_key(), "11111111-2222-33");
    unsetenv("ENGINE_SCRIPT_KEY");
    // The key and the environment are shared by the whole process, so both are put back for the
    // tests that run later.
    jsb_set_jsc_decrypt_key(kDefaultScriptKey);
}

TEST(ScriptDecryptTest, BytecodePathReplacesTheLastExtension) {
    struct Case {
        const char* path;
        const char* expected;
    } cases[] = {{"main.js", "main.jsc"}, {"src/a.b.js", "src/a.b.jsc"}, {"noext", "noext.jsc"},
                 {".hidden", ".hidden.jsc"}, {"a.b/c", "a.jsc"}};
    // Only the last extension is replaced, so "a.b.js" keeps its ".b". The leading dot of
    // ".hidden" does not start an extension.
    for (const Case& c : cases) {
        EXPECT_EQ(jsb_bytecode_path(c.path), c.expected) << c.path;
    }
}

class FileOperationDelegateTest : public ScriptBundleTest {
protected:
    const se::ScriptEngine::FileOperationDelegate& ops() { return engine->fileOperationDelegate(); }
};

TEST_F(FileOperationDelegateTest, EncryptedTwinIsPreferredOverThePlainScript) {
    // x has both forms, y only the plain one and z only an encrypted one with gzip inside, so each
    // name takes a different way through the delegate.
    write("x.js", "'plain x'");
    writeJsc(root + "x.jsc", "'encrypted x'");
    write("y.js", "'plain y'");
    writeJsc(root + "z.jsc", "'encrypted z'", kDefaultScriptKey, true);

    EXPECT_EQ(ops().onGetStringFromFile("x.js"), "'encrypted x'");
    EXPECT_EQ(ops().onGetStringFromFile("y.js"), "'plain y'");
    EXPECT_EQ(ops().onGetStringFromFile("z.js"), "'encrypted z'");
    // The full path names the file whose bytes are really delivered, which for x is the twin.
    EXPECT_EQ(ops().onGetFullPath("x.js"), root + "x.jsc");
    EXPECT_EQ(ops().onGetFullPath("y.js"), root + "y.js");
    // Existence does not look at the twin.
    EXPECT_FALSE(ops().onCheckFileExists("z.js"));
    EXPECT_TRUE(ops().onCheckFileExists("y.js"));

    std::vector<std::string> delivered;
    auto reader = [&](const uint8_t* bytes, size_t size) { delivered.emplace_back(reinterpret_cast<const char*>(bytes), size); };
    ops().onGetDataFromFile("x.js", reader);
    ops().onGetDataFromFile("y.js", reader);
    // The reader must have run exactly once per file, and before the call returned, for this list
    // to match.
    EXPECT_EQ(delivered, (std::vector<std::string>{"'encrypted x'", "'plain y'"}));

    se::Value result;
    // Only z.jsc exists, so running "z.js" goes through decryption and inflating first. The value
    // is that of the evaluated literal, hence without quotes.
    EXPECT_TRUE(jsb_execute_script_file("z.js", &result));
    EXPECT_EQ(result.toDisplayString(), "encrypted z");
}

TEST_F(FileOperationDelegateTest, UndecryptableTwinFailsWithoutFallingBackToThePlainFile) {
    write("w.js", "'plain w'");
    write("w.jsc", "not an XXTEA ciphertext at all");
    // Starts with other text, so that the empty string below has to come from the call.
    std::string text = "unchanged";
    const std::string err = loadtest::captureStderr([&] { text = ops().onGetStringFromFile("w.js"); });
    EXPECT_EQ(text, "");
    EXPECT_NE(err.find("): Can't decrypt code for w.jsc\n"), std::string::npos) << err;
    EXPECT_EQ(err.find(kDefaultScriptKey), std::string::npos) << "the key is never printed";

    // On failure the reader is not called at all, not even with a size of 0.
    int calls = 0;
    loadtest::captureStderr([&] { ops().onGetDataFromFile("w.js", [&](const uint8_t*, size_t) { ++calls; }); });
    EXPECT_EQ(calls, 0);
}

TEST_F(FileOperationDelegateTest, MissingScriptIsReportedAndRunScriptFails) {
    se::Value result;
    bool ok = true;
    const std::string err = loadtest::captureStderr([&] { ok = jsb_execute_script_file("missing.js", &result); });
    EXPECT_FALSE(ok);
    EXPECT_NE(err.find("ScriptEngine::onGetStringFromFile missing.js not found, possible missing file.\n"),
              std::string::npos);
    // Two lines are expected: the lookup reports the missing file, then running the script reports
    // the empty buffer it was given.
    EXPECT_NE(err.find("ScriptEngine::runScript script missing.js, buffer is empty!\n"), std::string::npos);
}

} // namespace
