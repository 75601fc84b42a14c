// Date and time pickers: a date edit, or a time edit for DTS_TIMEFORMAT. A change the user makes
// is DTN_DATETIMECHANGE to the dialog.

#include "ControlAdapter.h"

#include <QDateTimeEdit>

namespace plat::qt {
namespace {

class DateTimeControl final : public ControlAdapter {
public:
    DateTimeControl(HWND hwnd, DWORD style) : ControlAdapter(hwnd) {
        const bool time = (style & DTS_TIMEFORMAT) == DTS_TIMEFORMAT;
        m_edit.setDisplayFormat(time ? "HH:mm:ss" : "yyyy-MM-dd");
        m_edit.setCalendarPopup(!time);
        m_edit.setDateTime(QDateTime::currentDateTime());
        QObject::connect(&m_edit, &QDateTimeEdit::dateTimeChanged, [this] {
            if (m_setting)
                return;
            NMDATETIMECHANGE nm{};
            nm.nmhdr.code = DTN_DATETIMECHANGE;
            nm.dwFlags = GDT_VALID;
            nm.st = *Time();
            Notify(&nm.nmhdr);
        });
    }
    QWidget* Widget() override { return &m_edit; }
    std::optional<SYSTEMTIME> Time() const override {
        const QDateTime t = m_edit.dateTime();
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
    bool SetTime(const SYSTEMTIME& st) override {
        const QDate date(st.wYear, st.wMonth, st.wDay);
        const QTime time(st.wHour, st.wMinute, st.wSecond);
        if (!date.isValid() || !time.isValid())
            return false;
        m_setting = true;
        m_edit.setDateTime(QDateTime(date, time));
        m_setting = false;
        return true;
    }

private:
    QDateTimeEdit m_edit;
    bool m_setting = false;
};

} // namespace

std::unique_ptr<ControlAdapter> MakeDateTime(HWND hwnd, DWORD style) {
    return std::make_unique<DateTimeControl>(hwnd, style);
}

} // namespace plat::qt
