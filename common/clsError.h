#pragma once
// The error-report object of the shared component library: a caller fills in an error's number,
// description and source, the user's name and the support addresses, and calls Execute, which
// shows the error dialog with an icon and a report text the user can expand, print, or copy into
// an e-mail for the support team.
//
// The object itself is Qt-free: Execute builds what the dialog shows (ErrorDialogContent) and
// hands it to the installed ErrorDialogPresenter. The Qt dialog frmErrorObject
// (common/widget/frmErrorObject.h) is installed by tarnwell::InstallErrorDialog(); a program
// without it (or before it is installed) gets the report as a message box through the host hook.
//
// The four icons are shipped files read by name from the program's data folder
// (platform::DataFilePath): "W95MBX01.ICO" stop, "W95MBX02.ICO" question, "W95MBX03.ICO"
// exclamation, "W95MBX04.ICO" information.

#include <cstdint>
#include <string>
#include "common/tarnwellcom_export.h"

namespace tarnwell {

// The icon the dialog shows (spelled as published).
enum ErrorTypeConstansts : std::int16_t {
    ErrorType = 1,
    ExclamationType = 2,
    QuestionType = 3,
    InformationType = 4,
};

// What the error dialog shows: the icon (type and the path of its file; both empty/0 for none)
// and the report text, lines ended by line feeds.
struct ErrorDialogContent {
    std::int16_t type = 0;
    std::string iconPath;
    std::string text;
    bool operator==(const ErrorDialogContent&) const = default;
};

// Shows the error dialog modally and returns when it has been closed. Raises platform::Error 53
// when the icon cannot be loaded, before anything is shown.
class TARNWELLCOM_EXPORT ErrorDialogPresenter {
  public:
    virtual ~ErrorDialogPresenter() = default;
    virtual void ShowModal(const ErrorDialogContent& content) = 0;
};

// Installs the presenter Execute uses for the whole process (not owned; nullptr: the message-box
// fallback). It must outlive its installation.
TARNWELLCOM_EXPORT void SetErrorDialogPresenter(ErrorDialogPresenter* presenter) noexcept;
TARNWELLCOM_EXPORT ErrorDialogPresenter* CurrentErrorDialogPresenter() noexcept;

class TARNWELLCOM_EXPORT clsError {
  public:
    // The icon type. Setting a value below 1 or above 4 raises error 5 (invalid procedure call or
    // argument) and keeps the stored type.
    std::int16_t nErrorType() const noexcept { return m_nErrorType; }
    void nErrorType(std::int64_t p_nErrorType);
    const std::string& szSupportFax() const noexcept { return m_szSupportFax; }
    void szSupportFax(std::string value) { m_szSupportFax = std::move(value); }
    // Stored only; the report text does not show it.
    const std::string& szSupportPhone() const noexcept { return m_szSupportPhone; }
    void szSupportPhone(std::string value) { m_szSupportPhone = std::move(value); }
    const std::string& szSupportEMail() const noexcept { return m_szSupportEMail; }
    void szSupportEMail(std::string value) { m_szSupportEMail = std::move(value); }
    const std::string& szUserName() const noexcept { return m_szUserName; }
    void szUserName(std::string value) { m_szUserName = std::move(value); }
    std::int32_t lErrorNumber() const noexcept { return m_lErrorNumber; }
    void lErrorNumber(std::int32_t value) noexcept { m_lErrorNumber = value; }
    const std::string& szErrorDescription() const noexcept { return m_szErrorDescription; }
    void szErrorDescription(std::string value) { m_szErrorDescription = std::move(value); }
    const std::string& szErrorSource() const noexcept { return m_szErrorSource; }
    void szErrorSource(std::string value) { m_szErrorSource = std::move(value); }

    // Builds the dialog's icon and report text from the properties and shows it modally; returns
    // when it has been closed. Raises error 53 (file not found) when the icon's file is missing or
    // cannot be read, before the dialog is shown.
    void Execute() const;

    // Sets the seven properties of the same names, and nothing else.
    void Create(const std::int32_t& p_lErrorNumber, const std::string& p_szErrorDescription,
                const std::string& p_szErrorSource, const std::string& p_szSupportEMail,
                const std::string& p_szSupportFax, const std::string& p_szSupportPhone,
                const std::string& p_szUserName);

    // What Execute shows, without showing it (the icon file is not checked here).
    ErrorDialogContent DialogContent() const;
    // The report text: sixteen lines, each ended by a line feed.
    std::string ReportText() const;
    // The icon file's name for a type ("W95MBX01.ICO" ...), "" for a type without an icon.
    static std::string IconFileName(std::int16_t type);

  private:
    std::int16_t m_nErrorType = 0;
    std::string m_szSupportFax;
    std::string m_szSupportPhone;
    std::string m_szSupportEMail;
    std::string m_szUserName;
    std::int32_t m_lErrorNumber = 0;
    std::string m_szErrorDescription;
    std::string m_szErrorSource;
};

}  // namespace tarnwell
