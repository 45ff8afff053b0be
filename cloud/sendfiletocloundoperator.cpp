/*
 * Builds the upload request for one local file from three strings fixed at construction. The
 * account is read only in createRequest(), so the upload goes to whoever is signed in when the
 * request is made, not when the operator was built.
 */
#include "cloud/sendfiletocloundoperator.h"

#include "cloud/fileapi.h"
#include "core/cloundfileinfo.h"
#include "core/signedinaccount.h"

SendFileToCloundOperator::SendFileToCloundOperator(const QString &fileType, const QString &filePath,
                                                   const QString &encodedName, QObject *parent)
    : ClientRequestOperator(parent)
    , m_fileType(fileType)
    , m_filePath(filePath)
    , m_encodedName(encodedName)
{
}

// The strings are copied out of the record, so info need not outlive this call.
SendFileToCloundOperator::SendFileToCloundOperator(const CloundFileInfo &info, QObject *parent)
    : SendFileToCloundOperator(info.type(), info.localSourceFile(), info.encodeName(true), parent)
{
}

SendFileToCloundOperator::~SendFileToCloundOperator() = default;

ClientRequest *SendFileToCloundOperator::createRequest()
{
    emit message(QStringLiteral("开始上传"));
    return FileAPI::shareFile(SignedInAccount::current().id(), m_fileType, m_filePath,
                              m_encodedName, FunSuccessAct(), FunFailedAct());
}
