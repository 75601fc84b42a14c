// The record pages' tests: the stand-in fleet server (texts in the legacy code page), a logged-in
// SDK client object, scripted message boxes, trees that record what the pages ask of them, and
// the expected request bodies written as tables of (key, type, value) in wire order.
#pragma once

#include "manager/core/UserInfo.h"
#include "manager/pages/CRecordPages.h"
#include "manager/pages/CUserInfoRecords.h"
#include "sdk/client/exports/ClientTestHooks.h"
#include "tools/fleet_server/FleetServer.h"

#include <platform/shell.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdint>
#include <iconv.h>
#include <string>
#include <vector>

namespace pagetest {

// A message box the pages showed, and the answer to the next question.
class ScriptedShell : public plat::IShellUi {
public:
    struct Box {
        std::wstring text;
        UINT type;
    };
    int MessageBox(HWND, const std::wstring& text, const std::wstring& caption,
                   UINT type) override {
        boxes.push_back({text, type});
        captions.push_back(caption);
        return (type & MB_TYPEMASK) == MB_YESNO ? answer : IDOK;
    }
    bool ChooseFolder(HWND, const std::wstring&, const std::wstring&, bool,
                      std::wstring*) override {
        return false;
    }
    bool ChooseSaveFile(const plat::SaveFileRequest&, std::wstring*, int*) override {
        return false;
    }
    bool OpenWithDesktop(const std::wstring&, bool) override { return false; }
    void SetWaitCursor(bool) override {}

    std::vector<Box> boxes;
    std::vector<std::wstring> captions;
    int answer = IDYES;
};

// What the pages asked of a tree, one line per call.
class LogDeviceTree : public IDevicePageTree {
public:
    bool GetSelection(PageItem* item) override {
        if (!hasSelection)
            return false;
        *item = selection;
        return true;
    }
    void RenameDepart(int id, LPCWSTR text) override { Log("RenameDepart", id, text); }
    void AddDepart(const DepartRecord& r) override {
        Log("AddDepart", r.ID, CStringW(r.Name), r.ParentID);
    }
    void DeleteDepart(int id) override { Log("DeleteDepart", id, L""); }
    void SetDeviceText(const char* number, LPCWSTR text) override {
        calls.push_back("SetDeviceText " + std::string(number) + " " + Utf8(text));
    }
    void SetChannelText(const char* number, int channel, LPCWSTR text) override {
        calls.push_back("SetChannelText " + std::string(number) + " " + std::to_string(channel) +
                        " " + Utf8(text));
    }
    void AddDevice(const DeviceRecord& r, const DevCamList& channels) override {
        std::string line =
            "AddDevice " + std::to_string(r.ID) + " " + r.DevID + " dep " + std::to_string(r.DepID);
        for (int i = 0; i < channels.DevCnt; ++i)
            line += " [" + std::to_string(channels.Items[i].ID) + " " +
                    std::to_string(channels.Items[i].Port) + " " + channels.Items[i].Name + "]";
        calls.push_back(line);
    }
    void DeleteDevice(const char* number) override {
        calls.push_back("DeleteDevice " + std::string(number));
    }

    static std::string Utf8(LPCWSTR text) { return QString::fromWCharArray(text).toStdString(); }
    void Log(const char* what, int id, const CStringW& text, int more = -1) {
        std::string line = std::string(what) + " " + std::to_string(id);
        if (!text.IsEmpty())
            line += " " + Utf8(text.GetString());
        if (more >= 0)
            line += " under " + std::to_string(more);
        calls.push_back(line);
    }

    std::vector<std::string> calls;
    PageItem selection;
    bool hasSelection = false;
};

class LogUserTree : public IUserPageTree {
public:
    bool GetSelection(PageItem* item) override {
        if (!hasSelection)
            return false;
        *item = selection;
        return true;
    }
    void SetRoleText(int id, LPCWSTR text) override {
        calls.push_back("SetRoleText " + std::to_string(id) + " " + LogDeviceTree::Utf8(text));
    }
    void SetUserText(int id, LPCWSTR text) override {
        calls.push_back("SetUserText " + std::to_string(id) + " " + LogDeviceTree::Utf8(text));
    }
    void AddRole(const RoleRecord& r) override {
        calls.push_back("AddRole " + std::to_string(r.ID) + " dep " + std::to_string(r.DepID));
    }
    void AddUser(const UserRecord& r) override {
        calls.push_back("AddUser " + std::to_string(r.ID) + " " + std::string(r.Code) + " role " +
                        std::to_string(r.RoleID));
    }
    void DeleteRole(int id) override { calls.push_back("DeleteRole " + std::to_string(id)); }
    void DeleteUser(int id) override { calls.push_back("DeleteUser " + std::to_string(id)); }

    std::vector<std::string> calls;
    PageItem selection;
    bool hasSelection = false;
};

// The bytes of a UTF-8 text in the legacy code page of the client (GBK), by iconv.
inline std::string Gbk(const std::string& utf8) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size();
    char* o = out.data();
    size_t outLeft = out.size();
    size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    EXPECT_NE(r, static_cast<size_t>(-1)) << utf8;
    out.resize(out.size() - outLeft);
    return out;
}

// One entry of an expected request body.
struct Entry {
    enum Type { I8, I32, Str, Hex, Secret };
    std::string key;
    Type type;
    long long number = 0;
    std::string text; // UTF-8 (Str), hex (Hex), or the secret's clear text (Secret)
};
inline Entry I8(const char* key, long long v) {
    return {key, Entry::I8, v, ""};
}
inline Entry I32(const char* key, long long v) {
    return {key, Entry::I32, v, ""};
}
inline Entry Str(const char* key, const std::string& v) {
    return {key, Entry::Str, 0, v};
}
inline Entry Hex(const char* key, const std::string& v) {
    return {key, Entry::Hex, 0, v};
}
inline Entry Secret(const char* key, const std::string& v) {
    return {key, Entry::Secret, 0, v};
}

// The bytes of the body the entries make: per entry a u16 name length, the name, a u16 value
// length and the value (integers little-endian; texts in GBK without their zero).
inline std::string EncodeBody(const std::vector<Entry>& entries) {
    std::string body;
    auto u16 = [&](size_t n) {
        body += static_cast<char>(n & 0xFF);
        body += static_cast<char>((n >> 8) & 0xFF);
    };
    for (const Entry& e : entries) {
        std::string value;
        switch (e.type) {
        case Entry::I8:
            value = std::string(1, static_cast<char>(e.number & 0xFF));
            break;
        case Entry::I32:
            for (int i = 0; i < 4; ++i)
                value += static_cast<char>((static_cast<uint32_t>(e.number) >> (8 * i)) & 0xFF);
            break;
        case Entry::Str:
        case Entry::Secret:
            value = Gbk(e.text);
            break;
        case Entry::Hex:
            for (size_t i = 0; i + 1 < e.text.size(); i += 2)
                value += static_cast<char>(std::stoi(e.text.substr(i, 2), nullptr, 16));
            break;
        }
        u16(e.key.size());
        body += e.key;
        u16(value.size());
        body += value;
    }
    return body;
}

class PagesStandIn {
public:
    PagesStandIn() : m_server({"--encoding", "gbk"}) {}
    qeltest::FleetServer& Server() { return m_server; }

    // One command (a line of its own: line breaks in `json` become blanks) and its answer.
    QJsonObject TryCommand(std::string json) {
        for (char& c : json)
            if (c == '\n')
                c = ' ';
        std::string answer = m_server.Control(json);
        return QJsonDocument::fromJson(QByteArray::fromStdString(answer)).object();
    }
    QJsonObject Command(const std::string& json) {
        QJsonObject object = TryCommand(json);
        EXPECT_TRUE(object.value("ok").toBool()) << json;
        return object;
    }
    // The requests of a code received since the last reset.
    QJsonArray Received(const char* code) {
        return Command(std::string(R"({"cmd":"received","code":")") + code + "\"}")
            .value("entries")
            .toArray();
    }
    // One record of the store as the control channel shows it.
    std::string Record(const char* table, int id) {
        QJsonObject answer = Command(std::string(R"({"cmd":"get","table":")") + table +
                                     R"(","id":)" + std::to_string(id) + "}");
        return QJsonDocument(answer.value("record").toObject())
            .toJson(QJsonDocument::Compact)
            .toStdString();
    }

private:
    qeltest::FleetServer m_server;
};

// Checks that exactly one request of `code` came and that its body is the body of `entries`:
// every key with its value and width, nothing else, and the same length in bytes.
inline void ExpectOneBody(PagesStandIn& standIn, const char* code, std::vector<Entry> entries) {
    QJsonArray received = standIn.Received(code);
    ASSERT_EQ(received.size(), 1) << code;
    QJsonObject request = received.at(0).toObject();
    QJsonObject fields = request.value("fields").toObject();
    EXPECT_TRUE(request.value("extra").toObject().isEmpty())
        << code << " unknown keys: "
        << QJsonDocument(request.value("extra").toObject()).toJson().toStdString();
    EXPECT_EQ(fields.size(), static_cast<qsizetype>(entries.size()))
        << code << ": " << QJsonDocument(fields).toJson().toStdString();
    for (const Entry& e : entries) {
        ASSERT_TRUE(fields.contains(QString::fromStdString(e.key))) << code << " " << e.key;
        QJsonValue v = fields.value(QString::fromStdString(e.key));
        switch (e.type) {
        case Entry::I8:
        case Entry::I32:
            EXPECT_EQ(v.toInteger(-99999), e.number) << code << " " << e.key;
            break;
        case Entry::Str:
            EXPECT_EQ(v.toString().toStdString(), e.text) << code << " " << e.key;
            break;
        case Entry::Secret:
            EXPECT_EQ(v.toString().toStdString(), "***") << code << " " << e.key;
            break;
        case Entry::Hex:
            EXPECT_EQ(v.toObject().value("hex").toString().toStdString(), e.text)
                << code << " " << e.key;
            break;
        }
    }
    EXPECT_EQ(request.value("length").toInteger(), static_cast<qint64>(EncodeBody(entries).size()))
        << code << ": the body is not byte for byte the expected one";
}

} // namespace pagetest
