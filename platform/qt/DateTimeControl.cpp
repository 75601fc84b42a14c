// Date and time pickers: a date edit with its calendar, or a time edit for DTS_TIMEFORMAT, each
// typed into part by part (DateTimeEdit.h). A change the user makes is DTN_DATETIMECHANGE to the
// dialog; the value read is the one the field shows.

#include "ControlAdapter.h"
#include "DateTimeEdit.h"

namespace plat::qt {
namespace {

SYSTEMTIME SystemTimeOf(const QDateTime& t) {
    SYSTEMTIME st{};
    st.wYear = static_cast<WORD>(t.date().year());
    st.wMonth = static_cast<WORD>(t.date().month());
    st.wDayOfWeek = static_cast<WORD>(t.date().dayOfWeek() % 7);
    st.wDay = static_cast<WORD>(t.date().day());
    st.wHour = static_cast<WORD>(t.time().hour());
    st.wMinute = static_cast<WORD>(t.time().minute());
    st.wSecond = static_cast<WORD>(t.time().second());
    return st;
}

class DateTimeControl final : public ControlAdapter {
public:
    DateTimeControl(HWND hwnd, DWORD style)
        : ControlAdapter(hwnd),
          m_edit((style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT ? DateTimeEdit::Kind::Time
                                                            : DateTimeEdit::Kind::Date) {
        QObject::connect(&m_edit, &QDateTimeEdit::dateTimeChanged, [this] {
            if (m_setting)
                return;
            NMDATETIMECHANGE nm{};
            nm.nmhdr.code = DTN_DATETIMECHANGE;
            nm.dwFlags = GDT_VALID;
            nm.st = SystemTimeOf(m_edit.dateTime());
            Notify(&nm.nmhdr);
        });
    }
    QWidget* Widget() override { return &m_edit; }
    std::optional<SYSTEMTIME> Time() const override {
        m_edit.Settle(); // the digits being typed, as the field shows them
        return SystemTimeOf(m_edit.dateTime());
    }
    bool SetTime(const SYSTEMTIME& st) override {
        const QDate date(st.wYear, st.wMonth, st.wDay);
        const QTime time(st.wHour, st.wMinute, st.wSecond);
        if (!date.isValid() || !time.isValid() || !m_edit.Holds(date))
            return false;
        m_setting = true;
        m_edit.Show(QDateTime(date, time));
        m_setting = false;
        return true;
    }

private:
    mutable DateTimeEdit m_edit;
    bool m_setting = false;
};

} // namespace

std::unique_ptr<ControlAdapter> MakeDateTime(HWND hwnd, DWORD style) {
    return std::make_unique<DateTimeControl>(hwnd, style);
}

} // namespace plat::qt
