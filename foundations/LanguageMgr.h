// Display texts in the chosen language: the player loads one language file at start-up and asks it
// for captions and labels by form and key, with the English text as the default. The program's
// own string table is reached through the static LoadResString, which takes the language file's
// text for an id where the file has one.
//
// A language file (".lng") is XML, UTF-8 or UTF-16 with a byte-order mark: a root of any name
// holding FORM_DATA/<form>/<key>, the key's text being the display text. Only the first element of
// a name counts at each level. The settings value HKLM "Software\TOSKPlayer" "Language" names the
// file; without it, or when that file is missing, "Language/chs.lng" in the program's folder.
#pragma once

#include "foundations/Singleton.h"
#include "foundations/XmlDocument.h"

#include <platform/cstring.h>
#include <platform/types.h>

class CLanguageMgr : public CSingleton<CLanguageMgr> {
public:
    CLanguageMgr() = default;
    // Frees the document as Unload does, so an instance destroyed without Unload (a start that
    // failed half-way) leaves nothing behind.
    ~CLanguageMgr() override;
    CLanguageMgr(const CLanguageMgr&) = delete;
    CLanguageMgr& operator=(const CLanguageMgr&) = delete;

    // Chooses, reads and parses the language file. TRUE when a file was read and a document came
    // back (also when it lacks FORM_DATA or has a parse error); FALSE when no file could be read.
    BOOL Load();
    // Frees the document; afterwards every lookup gives its default.
    void Unload();

    // The text of FORM_DATA/form/key as UTF-16, or defaultText when the document, the form or the
    // key is missing. A key that is present with an empty text gives the empty string.
    CString GetString(LPCSTR form, LPCSTR key, LPCWSTR defaultText) const;
    // A lookup kept for its callers: it takes two further values, uses neither, and gives the
    // default.
    CString GetString(LPCSTR form, LPCSTR key, int unused1, int unused2, LPCWSTR defaultText) const;

    // FORM_DATA of the document, looked up afresh; NULL without a document.
    XmlNode* GetFormData() const;
    XmlNode* GetDocument() const { return m_document; }
    // The file the texts come from; empty without a document.
    const CString& GetPath() const { return m_path; }

    // The text of an id in the program's string table, read as LoadStringW reads it into a buffer
    // of 4096 characters (longer texts are cut to 4095); empty when the id has no text. While a
    // language manager exists (the player's), its file's FORM_DATA/FORM_STRINGS/ID_<id> replaces
    // the table's text, so those texts follow the chosen language too.
    static CString LoadResString(UINT id);
    static constexpr char kStringTableForm[] = "FORM_STRINGS";
    static CStringA StringTableKey(UINT id);

    // The folder whose "Language/chs.lng" is the default file, with its trailing separator; the
    // program's folder unless a test set another. An empty text restores the program's folder.
    static void SetProgramDirectoryForTesting(const CString& folder);

private:
    static CString DefaultPath();
    static CString ConfiguredPath();

    XmlNode* m_document = nullptr;
    XmlNode* m_formData = nullptr;
    CString m_path;
};
