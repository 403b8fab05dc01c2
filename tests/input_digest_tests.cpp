// input_digest_tests.cpp -- the headless machine's SHA-256, on the test vectors FIPS 180-2 publishes.
#include <gtest/gtest.h>

#include "hosts/headless/input_digest.h"

namespace {

TEST(Sha256, PublishedVectors) {
    static const struct {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases) {
        Sha256 sum;
        sum.addText(c.text);
        EXPECT_EQ(sum.hex(), c.digest) << c.text.size() << " bytes";
    }
}

// Added in pieces, read on the way: each reading is of what was added so far.
TEST(Sha256, ReadOnTheWay) {
    Sha256 sum;
    sum.addText("a");
    sum.hex();
    sum.addText("bc");
    EXPECT_EQ(sum.hex(), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    Sha256 number;
    number.addNumber(0x0102030405060708);
    Sha256 bytes;
    const uint8_t littleEndian[] = {8, 7, 6, 5, 4, 3, 2, 1};
    bytes.add(littleEndian, sizeof littleEndian);
    EXPECT_EQ(number.hex(), bytes.hex());
}

}  // namespace
