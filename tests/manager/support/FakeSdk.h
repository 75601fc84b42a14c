// A stand-in of the SDK's client functions for the client's unit tests: it records every call,
// answers with scripted codes and fills the list buffers from scripted entries. Link
// manager_fake_sdk instead of the SDK library.
#pragma once

#include "sdk/client/exports/ZORClientSDK.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace fakesdk {

struct State {
    int initResult = 1;
    int createCode = 0;
    int nextHandle = 7;
    int loginCode = 0;
    int adminRights = 1;
    int localRights = 3;
    int serverVer = 0x0102;
    // Runs inside the login call before it answers (e.g. a nested loop that the test drives);
    // its result, when set, replaces loginCode.
    std::function<int()> onLogin;
    // Runs inside a list query (name as in `calls`) before it answers.
    std::function<void(const std::string&)> onQuery;
    // Codes of the list queries and record calls by function name (default 0).
    std::map<std::string, int> codes;
    std::vector<DepartItem> departs;
    std::vector<DevCamItem> devCams;
    std::vector<RoleItem> roles;
    std::vector<UserItem> users;
    // Counts written into the buffers, when not -1 (may exceed what the entries give).
    int departCount = -1, devCamCount = -1, roleCount = -1, userCount = -1;

    // What happened.
    std::vector<std::string> calls;
    std::vector<int> handles;       // the handle of each call
    std::vector<int> sentDepartIds; // the department ids of the last device-list request
    std::string loginServer, loginUser, loginPassword;
    unsigned short loginPort = 0;
    QELNET_Client_DevStateCB devStateCB = nullptr;
    void* devStateUser = nullptr;
    int cancelCount = 0;

    int Count(const std::string& name) const;
};

// The one state; Reset() before each test.
State& Fake();
void Reset();

DepartItem Depart(int id, int parent, const char* name);
DevCamItem Device(int id, int depId, const char* number, const char* name, bool online);
DevCamItem Channel(int id, int depId, const char* number, int port, const char* name);
RoleItem Role(int id, int depId, const char* name, int adminRights);
UserItem User(int id, int depId, int roleId, const char* code, const char* name);

} // namespace fakesdk
