// One process-wide instance of a class that the application creates and destroys at fixed points.
//
//     class CAppParam : public CSingleton<CAppParam> { ... };
//     CSingleton<CAppParam>::CreateInstance();   // at start-up
//     CAppParam* p = CSingleton<CAppParam>::GetInstance();
//     CSingleton<CAppParam>::DestroyInstance();  // at shutdown
//
// Not thread-safe: create and destroy only on the thread that starts and stops the module, while
// no other thread uses the instance. Each module (program or shared library) has its own instance
// pointers, because the build hides every symbol that a library does not export by name.
#pragma once

template <typename T> class CSingleton {
public:
    virtual ~CSingleton() {}

    // Replaces the instance: an existing one is deleted first, so pointers to it kept by callers
    // are no longer valid.
    static void CreateInstance() {
        if (s_instance) {
            delete s_instance;
            s_instance = nullptr;
        }
        s_instance = new T();
    }

    // The instance, or NULL before CreateInstance and after DestroyInstance. Never creates one.
    static T* GetInstance() { return s_instance; }

    // Deletes the instance if there is one; calling it again does nothing.
    static void DestroyInstance() {
        if (s_instance) {
            delete s_instance;
            s_instance = nullptr;
        }
    }

protected:
    CSingleton() {}

private:
    static inline T* s_instance = nullptr;
};
