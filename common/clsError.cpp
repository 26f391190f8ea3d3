// The error-report object: its properties, the report text, and Execute.
#include "common/clsError.h"

#include <filesystem>
#include <fstream>

#include "platform/DataFiles.h"
#include "platform/Error.h"
#include "platform/Host.h"

namespace tarnwell {

namespace {

ErrorDialogPresenter* g_presenter = nullptr;

// The line of 49 underscores that sets off the parts of the report text.
const std::string kRule(49, '_');

}  // namespace

void SetErrorDialogPresenter(ErrorDialogPresenter* presenter) noexcept {
    g_presenter = presenter;
}

ErrorDialogPresenter* CurrentErrorDialogPresenter() noexcept {
    return g_presenter;
}

// The parameter is wider than the stored type so that the range is checked before narrowing: 65537
// would otherwise turn into 1 and pass as a valid type.
void clsError::nErrorType(std::int64_t p_nErrorType) {
    if (p_nErrorType < ErrorType || p_nErrorType > InformationType) {
        throw platform::RuntimeError(platform::errnum::kInvalidArgument, "clsError.nErrorType");
    }
    m_nErrorType = static_cast<std::int16_t>(p_nErrorType);
}

// The icon type is not among the parameters. On a new object it stays 0, so a caller who wants an
// icon has to set nErrorType as well.
void clsError::Create(const std::int32_t& p_lErrorNumber, const std::string& p_szErrorDescription,
                      const std::string& p_szErrorSource, const std::string& p_szSupportEMail,
                      const std::string& p_szSupportFax, const std::string& p_szSupportPhone,
                      const std::string& p_szUserName) {
    m_lErrorNumber = p_lErrorNumber;
    m_szErrorDescription = p_szErrorDescription;
    m_szErrorSource = p_szErrorSource;
    m_szSupportEMail = p_szSupportEMail;
    m_szSupportFax = p_szSupportFax;
    m_szSupportPhone = p_szSupportPhone;
    m_szUserName = p_szUserName;
}

// The file numbers do not follow the type numbers: type 2 (exclamation) uses file 03 and type 3
// (question) uses file 02.
std::string clsError::IconFileName(std::int16_t type) {
    switch (type) {
        case ErrorType:
            return "W95MBX01.ICO";
        case ExclamationType:
            return "W95MBX03.ICO";
        case QuestionType:
            return "W95MBX02.ICO";
        case InformationType:
            return "W95MBX04.ICO";
        default:
            return "";
    }
}

// Empty properties still keep their labelled lines, so the layout is the same for every error.
std::string clsError::ReportText() const {
    const std::string lines[] = {
        "Error Number: " + std::to_string(m_lErrorNumber),
        "Error Description: " + m_szErrorDescription,
        "Error Source: " + m_szErrorSource,
        "",
        kRule,
        "",
        "User Name: " + m_szUserName,
        kRule,
        "",
        "Tarnwell Support Information: ",
        "",
        "To e-mail this information to Tarnwell copy and paste ",
        "this screen into an e-mail and send to: " + m_szSupportEMail,
        "",
        "To fax this error to Tarnwell Support click the Print button ",
        "and fax the page to: " + m_szSupportFax,
    };
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

ErrorDialogContent clsError::DialogContent() const {
    ErrorDialogContent content;
    const std::string icon = IconFileName(m_nErrorType);
    // A type without an icon, such as the initial 0, leaves both the type and the path at their
    // defaults. Execute relies on the empty path to skip its file check.
    if (!icon.empty()) {
        content.type = m_nErrorType;
        content.iconPath = platform::DataFilePath(icon);
    }
    content.text = ReportText();
    return content;
}

void clsError::Execute() const {
    const ErrorDialogContent content = DialogContent();
    // With an error code passed in, is_regular_file reports a failed lookup as false instead of
    // throwing a filesystem error, so callers see the same "file not found" error for it. Opening
    // the file as well catches one that exists but cannot be read.
    std::error_code ignored;
    if (!content.iconPath.empty() &&
        (!std::filesystem::is_regular_file(content.iconPath, ignored) ||
         !std::ifstream(content.iconPath, std::ios::binary))) {
        throw platform::RuntimeError(platform::errnum::kFileNotFound, "clsError.Execute");
    }
    // The icon check above comes first, so a missing file raises the error with or without a
    // presenter. The return keeps the report from being shown a second time in the message box.
    if (ErrorDialogPresenter* presenter = CurrentErrorDialogPresenter()) {
        presenter->ShowModal(content);
        return;
    }
    // Without the dialog: the report in a message box with the matching icon.
    int style = platform::mb::kOkOnly;
    // The icon flag is added to the OK button's style; type 0 adds nothing and gives a plain box.
    switch (content.type) {
        case ErrorType:
            style |= platform::mb::kCritical;
            break;
        case ExclamationType:
            style |= platform::mb::kExclamation;
            break;
        case QuestionType:
            style |= platform::mb::kQuestion;
            break;
        case InformationType:
            style |= platform::mb::kInformation;
            break;
        default:
            break;
    }
    platform::MessageBox(content.text, style, "");
}

}  // namespace tarnwell
