// Input: one byte that picks what to do, then the bytes.
//   even: the bytes are a received body: parse it as a structure and as an array, walk what can
//         be walked, run every decoder over it and encode every decoded record again;
//   3 mod 4: the bytes are XML text for every FromXml converter;
//   other odd: the bytes fill every record (texts without terminators, any counts) and every
//   encoder
//         runs on it into a small buffer.
// A body that an encoder reports complete must parse again.
#include "sdk/client/bsp/Bsp.h"
#include "sdk/messages/ListQueries.h"
#include "sdk/messages/LoginMessages.h"
#include "sdk/messages/MessageCatalog.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

void Walk(bsp::BStruct& s, int depth) {
    static const char* const keys[] = {"ErrCode", "DevID",   "Token",  "UsrID", "Item1",
                                       "Dev1",    "GpsData", "Report", "A",     "N"};
    for (const char* key : keys) {
        bsp::BField f = s[key];
        volatile int64_t sink = f.GetInt8() + f.GetInt16() + f.GetInt32() + f.GetInt64();
        volatile float fs = f.GetFloat();
        volatile double ds = f.GetDouble();
        volatile size_t n = f.GetString().size();
        (void)sink, (void)fs, (void)ds, (void)n;
        Check(!f.GetValuePointer() || f.GetValuePointer() >= s.GetData());
        Check(!f.GetValuePointer() ||
              f.GetValuePointer() + f.GetValueLength() <= s.GetData() + s.GetSize());
        if (depth < 4 && f.IsValid()) {
            bsp::BStruct inner = f.GetStruct();
            Walk(inner, depth + 1);
            bsp::BArray array = f.GetArray();
            for (unsigned i = 0; i < array.GetCount() && i < 64; ++i) {
                volatile int32_t v = array[i].GetInt32();
                (void)v;
            }
        }
    }
}

bool Reparses(const bsp::BStruct& body) {
    bsp::BStruct again;
    return again.InitRead(body.GetData(), body.GetSize());
}

// One buffer per record type, made once: the list replies are over a megabyte.
std::vector<char>& RecordBuffer(size_t index, size_t size) {
    static std::vector<std::vector<char>> buffers(codec::MessageCatalog().size());
    std::vector<char>& buffer = buffers[index];
    buffer.resize(size);
    return buffer;
}

void Decode(const char* data, int size, std::vector<char>& scratch) {
    bsp::BStruct s;
    const bool parsed = s.InitRead(data, size);
    Check(parsed == s.IsParsed());
    Walk(s, 0);
    bsp::BArray array;
    if (array.InitRead(data, size))
        for (unsigned i = 0; i < array.GetCount() && i < 256; ++i) {
            volatile size_t n = array[i].GetString().size() + array[i].GetStruct().GetSize();
            (void)n;
        }
    if (!parsed)
        return;
    const auto catalog = codec::MessageCatalog();
    for (size_t k = 0; k < catalog.size(); ++k) {
        const codec::CatalogEntry& e = catalog[k];
        std::vector<char>& record = RecordBuffer(k, e.size);
        std::memset(record.data(), 0, e.size);
        Check(e.decode(&s, record.data()) == 1);
        bsp::BStruct out;
        out.InitWrite(scratch.data(), static_cast<int>(scratch.size()));
        if (e.encode(record.data(), &out) == 1 && !e.isRecord)
            Check(Reparses(out));
    }
}

void Encode(const uint8_t* data, size_t size, std::vector<char>& scratch) {
    // The bytes, repeated, fill the head of each record (counts, texts, the first list entries);
    // the rest stays zero.
    const auto catalog = codec::MessageCatalog();
    for (size_t k = 0; k < catalog.size(); ++k) {
        const codec::CatalogEntry& e = catalog[k];
        std::vector<char>& record = RecordBuffer(k, e.size);
        std::memset(record.data(), 0, e.size);
        const size_t filled = std::min<size_t>(e.size, 8192);
        for (size_t i = 0; i < filled && size > 0; i += size)
            std::memcpy(record.data() + i, data, std::min(size, filled - i));
        bsp::BStruct out;
        out.InitWrite(scratch.data(), static_cast<int>(scratch.size()));
        if (e.encode(record.data(), &out) == 1 && !e.isRecord)
            Check(Reparses(out));
        Check(out.GetSize() <= static_cast<int>(scratch.size()));
    }
}

template <class M> void FromXml(int (*convert)(char*, int, M*), const uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size);
    static std::vector<char> record;
    record.assign(sizeof(M), 0);
    convert(text.data(), static_cast<int>(text.size()), reinterpret_cast<M*>(record.data()));
}

void XmlForms(const uint8_t* data, size_t size) {
    FromXml(HeartbeatReqFromXml, data, size);
    FromXml(QueryDepartListReqFromXml, data, size);
    FromXml(QueryUserListReqFromXml, data, size);
    FromXml(QueryDevCamListReqFromXml, data, size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static std::vector<char> scratch(1 << 16);
    static std::vector<char> small(1 << 13);
    if (size < 1)
        return 0;
    const uint8_t mode = data[0];
    // A copy of exactly the bytes, so that reading one byte too far is caught.
    std::vector<char> body(data + 1, data + size);
    if (mode % 2 == 0)
        Decode(body.data(), static_cast<int>(body.size()), scratch);
    else if (mode % 4 == 3)
        XmlForms(data + 1, size - 1);
    else
        Encode(data + 1, size - 1, small);
    return 0;
}
