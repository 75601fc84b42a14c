// Checks over every codec at once: that each field table matches its record, that every message
// survives a round trip, and what every decoder makes of an empty body.
#include "codec_test_util.h"
#include "sdk/messages/MessageCatalog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <vector>

namespace {

using codec::CatalogEntry;
using codec::FieldSpec;
using codec::FieldType;
using codec::RecordSpec;

// Walks the table and the tables it refers to. The key set belongs to one call, so a key may occur
// both in an outer table and in one below it.
void CheckSpec(const RecordSpec& spec, const std::string& where) {
    std::set<std::string> keys;
    for (uint32_t i = 0; i < spec.count; ++i) {
        const FieldSpec& f = spec.fields[i];
        const std::string at = where + "." + f.key;
        // A field may end exactly at the end of the record: offset 8 with size 4 passes in a
        // record of 12 bytes, offset 9 does not.
        EXPECT_LE(f.offset + f.size, spec.size) << at;
        if (f.type == FieldType::Flat || f.type == FieldType::Nested) {
            // A failed ASSERT returns from this call only, before the null pointer is used; the
            // calling CheckSpec goes on with its next field.
            ASSERT_NE(f.record, nullptr) << at;
            EXPECT_EQ(f.record->size, f.size) << at << ": the table of another record";
            CheckSpec(*f.record, at);
        }
        if (f.type == FieldType::List) {
            ASSERT_NE(f.list, nullptr) << at;
            if (f.list->item) {
                EXPECT_EQ(f.list->item->size, f.list->itemSize) << at;
                CheckSpec(*f.list->item, at + "[]");
            } else {
                EXPECT_EQ(f.list->itemSize, 4u) << at << ": plain list elements are Int32";
            }
        }
        // A key appears once per body unless a field only reads another view of it, or writes
        // over the entry of an earlier field in place.
        if (f.flags & codec::kOverwrite) {
            // The set holds keys of earlier fields only, so an overwriting field must stand after
            // the one whose entry it replaces.
            EXPECT_TRUE(keys.count(f.key)) << at << " overwrites no earlier entry";
        } else if (f.type != FieldType::Flat && !(f.flags & codec::kDecodeOnly)) {
            EXPECT_TRUE(keys.insert(f.key).second) << at << " written twice";
        }
    }
}

TEST(MessageCatalog, EveryTableMatchesItsRecord) {
    // The lower bound keeps the loops over the catalog from passing because there is little or
    // nothing to loop over.
    EXPECT_GE(codec::MessageCatalog().size(), 60u);
    std::set<std::string> names;
    for (const CatalogEntry& e : codec::MessageCatalog()) {
        EXPECT_TRUE(names.insert(e.name).second) << e.name;
        EXPECT_EQ(e.spec->size, e.size) << e.name;
        EXPECT_STREQ(e.spec->name, e.name);
        CheckSpec(*e.spec, e.name);
    }
}

// Fills every field that travels with random values (texts of random length up to the array
// length less one, at most a few list elements).
// The length of a field that writes over the entry of `key` in place, or 0.
uint32_t OverwrittenBy(const RecordSpec& spec, const char* key) {
    // The first match decides. Zero means that no field overwrites the key, which is why Fill
    // tests for a length above 0 first.
    for (uint32_t i = 0; i < spec.count; ++i)
        if ((spec.fields[i].flags & codec::kOverwrite) && std::strcmp(spec.fields[i].key, key) == 0)
            return spec.fields[i].size;
    return 0;
}

// The caller must pass zeroed memory: skipped fields, the ends of texts and unused list elements
// are left as they are, and the round trip compares them too.
void Fill(const RecordSpec& spec, char* base, std::mt19937& rng) {
    auto byte = [&] { return static_cast<char>(rng() & 0xFF); };
    for (uint32_t i = 0; i < spec.count; ++i) {
        const FieldSpec& f = spec.fields[i];
        // Overwrites have their own tests: here the texts they share a key with never fit them.
        if (f.flags & (codec::kDecodeOnly | codec::kOverwrite))
            continue;
        char* at = base + f.offset;
        switch (f.type) {
        case FieldType::Float: {
            // A divided integer is always finite, while random bytes could form a NaN. A draw of
            // 96 gives 1.5. The value is copied bytewise because a packed field need not be
            // aligned.
            const float v = static_cast<float>(static_cast<int32_t>(rng())) / 64.0f;
            std::memcpy(at, &v, 4);
            break;
        }
        case FieldType::Double: {
            const double v = static_cast<double>(static_cast<int32_t>(rng())) / 1024.0;
            std::memcpy(at, &v, 8);
            break;
        }
        case FieldType::Text: {
            // For an array of 20 the length is 0 to 19, so at least one zero byte of the cleared
            // record remains as terminator.
            uint32_t n = rng() % f.size;
            // Only the equal length is avoided: with an overwriting field of 4 bytes, a text of 4
            // becomes 3 and a text of 5 stays.
            if (n > 0 && n == OverwrittenBy(spec, f.key))
                --n;
            // The characters run from 32 to 125, so no zero byte can end the text early.
            for (uint32_t k = 0; k < n; ++k)
                at[k] = static_cast<char>(' ' + rng() % 94);
            break;
        }
        case FieldType::Flat:
        case FieldType::Nested:
            Fill(*f.record, at, rng);
            break;
        case FieldType::List: {
            const auto& list = *f.list;
            // At most five elements, and always fewer than the capacity: a capacity of 3 gives 0
            // to 2. The capacity must not be 0, as it would become the divisor.
            const int32_t count =
                static_cast<int32_t>(rng() % std::min<uint32_t>(list.capacity, 6));
            std::memcpy(at + list.countOffset, &count, 4);
            for (int32_t k = 0; k < count; ++k) {
                // Both list offsets count from the start of the list field, not from the start of
                // the record.
                char* item = at + list.itemsOffset + k * list.itemSize;
                if (list.item)
                    Fill(*list.item, item, rng);
                else
                    for (int b = 0; b < 4; ++b)
                        item[b] = byte();
            }
            break;
        }
        // Integers of every width, and Custom fields, take any bit pattern.
        default:
            for (uint32_t b = 0; b < f.size; ++b)
                at[b] = byte();
            break;
        }
    }
}

// Copies the fields that only the decoder writes from one record to the other.
void CopyDecodeOnly(const RecordSpec& spec, const char* from, char* to) {
    for (uint32_t i = 0; i < spec.count; ++i) {
        const FieldSpec& f = spec.fields[i];
        if (f.flags & (codec::kDecodeOnly | codec::kOverwrite))
            std::memcpy(to + f.offset, from + f.offset, f.size);
        else if (f.type == FieldType::Flat || f.type == FieldType::Nested)
            CopyDecodeOnly(*f.record, from + f.offset, to + f.offset);
    }
}

TEST(MessageCatalog, EveryCodecRoundTrips) {
    std::mt19937 rng(2024);
    std::vector<char> buffer(1 << 20);
    for (const CatalogEntry& e : codec::MessageCatalog()) {
        for (int round = 0; round < 20; ++round) {
            // Both buffers start zeroed, so bytes that never travel are equal on both sides.
            std::vector<char> source(e.size), decoded(e.size);
            Fill(*e.spec, source.data(), rng);
            bsp::BStruct body;
            body.InitWrite(buffer.data(), static_cast<int>(buffer.size()));
            ASSERT_EQ(e.encode(source.data(), &body), 1) << e.name;
            // A second parser reads the body, since an encoder and a decoder that share a mistake
            // would still agree with each other.
            ASSERT_TRUE(wire::Parse(std::string(body.GetData(), body.GetSize()))) << e.name;
            bsp::BStruct reader;
            ASSERT_TRUE(reader.InitRead(body.GetData(), body.GetSize())) << e.name;
            ASSERT_EQ(e.decode(&reader, decoded.data()), 1) << e.name;
            // Fill left these fields at zero in the source, but the decoder may have set them.
            // Copying them across before memcmp limits the comparison to what Fill wrote.
            CopyDecodeOnly(*e.spec, source.data(), decoded.data());
            ASSERT_EQ(std::memcmp(source.data(), decoded.data(), e.size), 0) << e.name;
        }
    }
}

// What a field holds after decoding a body without it into a zeroed record.
void CheckMissing(const RecordSpec& spec, const char* base, const std::string& where) {
    for (uint32_t i = 0; i < spec.count; ++i) {
        const FieldSpec& f = spec.fields[i];
        const char* at = base + f.offset;
        const std::string name = where + "." + f.key;
        switch (f.type) {
        case FieldType::Int8:
            // The cast matters where char is signed: the byte would otherwise compare as -1 and
            // not as 255.
            EXPECT_EQ(static_cast<unsigned char>(*at), 0xFF) << name;
            break;
        case FieldType::Int16:
            EXPECT_EQ(wire::Le(0xFFFF, 2), std::string(at, 2)) << name;
            break;
        case FieldType::Int32:
        case FieldType::Long:
            EXPECT_EQ(std::string(at, 4), wire::I32(-1)) << name;
            break;
        case FieldType::Int64:
            // A missing 64-bit integer is not -1 but 2^32 - 1, the value of a 32-bit -1 taken as
            // unsigned.
            EXPECT_EQ(std::string(at, 8), wire::I64(4294967295LL)) << name;
            break;
        case FieldType::Float:
            // A float cannot hold 4294967295 and rounds it to 4294967296; the double below holds
            // it exactly.
            EXPECT_EQ(std::string(at, 4), wire::F32(4294967296.0f)) << name;
            break;
        case FieldType::Double:
            EXPECT_EQ(std::string(at, 8), wire::F64(4294967295.0)) << name;
            break;
        case FieldType::Text:
        case FieldType::Nested:
            // A missing nested record stays zero throughout, without -1 in its integers. The
            // fields of a flat record do get their own missing values, hence the recursion below.
            EXPECT_EQ(std::string(at, f.size), std::string(f.size, '\0')) << name;
            break;
        case FieldType::Flat:
            CheckMissing(*f.record, at, name);
            break;
        case FieldType::List:
            // Only the count is defined here; the elements are not looked at.
            EXPECT_EQ(std::string(at + f.list->countOffset, 4), wire::I32(0)) << name;
            break;
        case FieldType::Custom:
            break;
        }
    }
}

TEST(MessageCatalog, EmptyBodyGivesTheMissingFieldValues) {
    for (const CatalogEntry& e : codec::MessageCatalog()) {
        // The record starts at zero, so each -1 found later was written by the decoder.
        std::vector<char> record(e.size);
        bsp::BStruct body;
        const char nothing = 0;
        ASSERT_TRUE(body.InitRead(&nothing, 0));
        ASSERT_EQ(e.decode(&body, record.data()), 1) << e.name;
        CheckMissing(*e.spec, record.data(), e.name);
    }
}

TEST(MessageCatalog, EncodersStopAtTheEndOfASmallBufferAndSaySo) {
    std::mt19937 rng(5);
    std::vector<char> big(1 << 20);
    for (const CatalogEntry& e : codec::MessageCatalog()) {
        std::vector<char> source(e.size);
        Fill(*e.spec, source.data(), rng);
        bsp::BStruct full;
        full.InitWrite(big.data(), static_cast<int>(big.size()));
        ASSERT_EQ(e.encode(source.data(), &full), 1) << e.name;
        // The last two sizes bracket the limit: a body of 100 bytes must fail at 99 and fit at
        // 100. The skip below covers bodies so short that size less one is not positive.
        for (int capacity : {1, 7, 40, full.GetSize() - 1, full.GetSize()}) {
            if (capacity <= 0)
                continue;
            // Sixteen marked bytes lie behind the capacity that InitWrite is told about, so a
            // write past the end changes one of them.
            std::vector<char> buffer(capacity + 16, '\x5A');
            bsp::BStruct body;
            body.InitWrite(buffer.data(), capacity);
            const int result = e.encode(source.data(), &body);
            EXPECT_LE(body.GetSize(), capacity) << e.name;
            for (int k = capacity; k < capacity + 16; ++k)
                ASSERT_EQ(buffer[k], '\x5A') << e.name << " wrote past its buffer";
            if (!e.isRecord) {
                // A short body may fit even a small capacity: 25 bytes succeed at 40. The expected
                // result therefore depends on the full size, and is checked for messages only, not
                // for bare records.
                EXPECT_EQ(result, capacity >= full.GetSize() ? 1 : 0) << e.name << " " << capacity;
            }
        }
    }
}

} // namespace
