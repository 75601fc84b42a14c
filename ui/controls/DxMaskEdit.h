// The masked edits: "maskedit" (no layout tag) constrains typing to a pattern of character
// classes laid over a literal template; "dateedit" (year/month/day) and "timeedit" (hour:minute)
// are ready-made masks with conversions to and from COleDateTime. The edit keeps a model of its
// text and selection, computes every change itself and writes the result into the line edit.
#pragma once

#include <ui/controls/DxLineEdit.h>

#include <platform/oledate.h>

#include <string>

namespace ZeDiruvu {

class CDxMaskEdit : public CDxLineEdit {
public:
    CDxMaskEdit() = default;

    static LPCSTR GetTagName() { return "maskedit"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxLineEdit::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxLineEdit::IsKindOf(tag);
    }
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

    // Mask and literal must have one length; on a mismatch nothing changes and 0 comes back.
    virtual BOOL SetEditMask(LPCWSTR mask, LPCWSTR literal, LPCWSTR defaultText);
    // 0 when masking is off; 1 for a character that is not printable; 0 past the mask or off an
    // input position; else IsValidChar, which may change the character's case.
    virtual BOOL CheckChar(WCHAR* ch, int position);
    virtual BOOL IsValidChar(WCHAR* ch, int position);
    virtual BOOL IsPrintable(WCHAR ch);
    virtual BOOL IsAlpha(WCHAR ch);
    virtual void OnInvalidPosition();
    virtual void OnInvalidChar(WCHAR ch, WCHAR maskChar);

    void SetUseMask(BOOL use) { m_useMask = use; }
    void SetOverwrite(BOOL overwrite) { m_overwrite = overwrite; }
    BOOL GetOverwrite() const { return m_overwrite; }
    WCHAR GetPromptChar() const { return m_prompt; }
    void SetPromptChar(WCHAR prompt, BOOL apply);
    BOOL Copy();
    BOOL Cut();
    BOOL Clear();
    BOOL Paste();
    void InsertText(LPCWSTR text);
    BOOL GetModified() const { return m_modified; }
    void SelectFirstInput();
    CStringW MakePromptString(int count) const;

    BOOL IsInputPosition(int position) const;
    BOOL IsMaskActive() const;
    CStringW GetMask() const { return CStringW(m_mask.c_str()); }
    CStringW GetLiteral() const { return CStringW(m_literal.c_str()); }
    CStringW GetModelText() const { return CStringW(m_text.c_str()); }

protected:
    // A drop goes through the mask as a paste does.
    void InsertDroppedText(const CStringW& text) override;

    // ---- Model upkeep
    void FixLength();
    // Completes the text with the literal up to `position`.
    void FixLengthTo(int position);
    void Sync(BOOL snap);
    void UpdateDisplay();
    BOOL FindNextInput(int* position, BOOL forward) const;
    std::wstring GetInputChars(int from, int to = -1) const;
    void SetTextFrom(const std::wstring& source, int position, BOOL update);
    void InsertCharAt(int position, WCHAR ch);
    void DeleteCharAt(int position);
    void DeleteSelection();
    void TypeChar(WCHAR ch);
    WCHAR MaskCharAt(int position) const;

    LRESULT OnMaskChar(WCHAR ch);
    LRESULT OnMaskKeyDown(UINT key);
    void OnMaskSetFocus();

    int m_selStart = 0;
    int m_selEnd = 0;
    BOOL m_useMask = TRUE;
    BOOL m_overwrite = FALSE;
    BOOL m_modified = FALSE;
    WCHAR m_prompt = L'_';
    std::wstring m_mask;
    std::wstring m_defaultText;
    std::wstring m_text;
    std::wstring m_literal;
};

class CDxDateEdit : public CDxMaskEdit {
public:
    CDxDateEdit();

    static LPCSTR GetTagName() { return "dateedit"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxMaskEdit::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxMaskEdit::IsKindOf(tag);
    }
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
    BOOL CheckChar(WCHAR* ch, int position) override;
    BOOL IsValidChar(WCHAR* ch, int position) override;

    void SetDateText(LPCWSTR text);
    void SetDate(const COleDateTime& date);
    // The shown text read in the fixed format; an invalid date when it is not one.
    BOOL GetDate(COleDateTime* out);
    void GetDateText(CStringW& out) { out = GetWindowText(); }
    // "yyyy/mm/dd" with month 1-12 and a day of that month; no locale is consulted.
    virtual BOOL ParseDate(const CStringW& text, COleDateTime* out);
    virtual CStringW FormatDate(const COleDateTime& date);

    // Where "now" comes from when the edit is created (tests install a fixed clock).
    using NowSource = COleDateTime (*)();
    static void SetNowSource(NowSource source);
    static COleDateTime Now();
};

class CDxTimeEdit : public CDxDateEdit {
public:
    CDxTimeEdit();

    static LPCSTR GetTagName() { return "timeedit"; }
    LPCSTR GetClassName() const override { return GetTagName(); }
    LPCSTR GetBaseClassName() const override { return CDxDateEdit::GetTagName(); }
    BOOL IsKindOf(LPCSTR tag) const override {
        return DxTagEquals(GetTagName(), tag) || CDxDateEdit::IsKindOf(tag);
    }
    BOOL ProcessMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
        return CDxDateEdit::ProcessMessage(message, wParam, lParam, result);
    }
    BOOL IsValidChar(WCHAR* ch, int position) override;
    // "hh:mm", hour 0-23 and minute 0-59.
    BOOL ParseDate(const CStringW& text, COleDateTime* out) override;
    CStringW FormatDate(const COleDateTime& date) override;

    // Each value is kept within its range (hour 0-23, minute 0-59).
    void SetHour(int hour);
    void SetMinute(int minute);
    void SetTime(int hour, int minute);

private:
    void ShowTime();

    int m_hour = 0;
    int m_minute = 0;
};

} // namespace ZeDiruvu
