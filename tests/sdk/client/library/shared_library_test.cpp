// The shared library as a program loads it: it exports exactly the 95 functions of its public
// header and nothing else, and a session works through the loaded functions.
#include "sdk/client/exports/ZORClientSDK.h"
#include "tools/fleet_server/FleetServer.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

// The names the public header declares.
std::set<std::string> DeclaredExports() {
    std::ifstream header(QEL_ZORCLIENTSDK_HEADER);
    std::stringstream text;
    text << header.rdbuf();
    std::string s = text.str();
    std::set<std::string> names;
    std::regex declaration(R"(QELNET_CDECL\s+(QELNET_Client_\w+)\s*\()");
    for (auto it = std::sregex_iterator(s.begin(), s.end(), declaration);
         it != std::sregex_iterator(); ++it)
        names.insert((*it)[1]);
    return names;
}

// The defined dynamic symbols of the library as nm reads them.
std::set<std::string> DynamicSymbols() {
    std::set<std::string> names;
    std::string command = std::string("nm -D --defined-only '") + QEL_ZORCLIENTSDK_PATH + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return names;
    char line[1024];
    while (std::fgets(line, sizeof(line), pipe)) {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name)
            names.insert(name);
    }
    pclose(pipe);
    return names;
}

TEST(SharedLibrary, ExportsExactlyTheFunctionsOfItsHeader) {
    std::set<std::string> declared = DeclaredExports();
    ASSERT_EQ(declared.size(), 95u);
    std::set<std::string> symbols = DynamicSymbols();
    // The version node the script names is a defined absolute symbol of its own; nothing else.
    std::set<std::string> functions;
    for (const std::string& s : symbols)
        if (s.rfind("QELNET_Client_", 0) == 0)
            functions.insert(s);
        else
            ADD_FAILURE() << "exported by mistake: " << s;
    EXPECT_EQ(functions, declared);
}

TEST(SharedLibrary, EveryExportResolvesThroughDlsym) {
    void* library = dlopen(QEL_ZORCLIENTSDK_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const std::string& name : DeclaredExports())
        EXPECT_NE(dlsym(library, name.c_str()), nullptr) << name;
    EXPECT_EQ(dlsym(library, "_ZN13CClientSocket5LoginEPKctS1_S1_"), nullptr);
    dlclose(library);
}

template <typename Fn> Fn Bind(void* library, const char* name) {
    return reinterpret_cast<Fn>(dlsym(library, name));
}

TEST(SharedLibrary, ASessionThroughTheLoadedLibrary) {
    qeltest::FleetServer server;
    ASSERT_TRUE(server.Running());
    void* library = dlopen(QEL_ZORCLIENTSDK_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    auto init = Bind<decltype(&QELNET_Client_Init)>(library, "QELNET_Client_Init");
    auto create = Bind<decltype(&QELNET_Client_Create)>(library, "QELNET_Client_Create");
    auto login = Bind<decltype(&QELNET_Client_Login)>(library, "QELNET_Client_Login");
    auto departs =
        Bind<decltype(&QELNET_Client_QueryDepartList)>(library, "QELNET_Client_QueryDepartList");
    auto destroy = Bind<decltype(&QELNET_Client_Destroy)>(library, "QELNET_Client_Destroy");
    ASSERT_TRUE(init && create && login && departs && destroy);

    int h = 0;
    EXPECT_EQ(create(&h), QELNET_ERR_NOT_INITIALISED);
    ASSERT_EQ(init(), 1);
    ASSERT_EQ(create(&h), 0);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(login(h, "127.0.0.1", server.Port(), "admin", "wrong"), SRV_ERR_BAD_PASSWORD);
    ASSERT_EQ(login(h, "127.0.0.1", server.Port(), "admin", "admin123"), 0);
    auto list = std::make_unique<DepartList>();
    ASSERT_EQ(departs(h, list.get()), 0);
    EXPECT_EQ(list->DepartCount, 4);
    destroy(h);
    EXPECT_EQ(departs(h, list.get()), QELNET_ERR_BAD_HANDLE);
    EXPECT_TRUE(server.Ok(R"({"cmd":"wait","open":0})"));
    // The library stays loaded: unloading a library whose threads may still run is not safe.
}

} // namespace
