/*
 * Behaviour shared by the bookmark-file parsers: the backup rotation taken before a live file is
 * replaced, and the one error that marks a write dropped because its file changed. performBackup
 * gives BackupRotation the virtual copyForBackup as its copier and checkCopy as its test of a
 * copy, so each format chooses how to copy and what reads as sound. checkStillCurrent throws the
 * error (domain "write", code 1) that changedBeforeReplace recognises.
 */
#include "parsers/BrowserParser.h"

#include "base/Error.h"
#include "models/Identifiers.h"
#include "parsers/BackupRotation.h"

namespace plovermantle {

QStringList BrowserParser::writableRoots() const
{
    return {kBookmarkBarRoot, kOtherRoot, kSyncedRoot};
}

BookmarkNode BrowserParser::withPathIds(const BookmarkNode &node)
{
    BookmarkNode copy = node;
    // Both ids lose their profile-set prefix; an absent parentId stays absent.
    copy.id = stripProfileSetPrefix(node.id);
    if (node.parentId)
        copy.parentId = stripProfileSetPrefix(*node.parentId);
    copy.profileSetId.reset();
    return copy;
}

namespace {
const QString kWriteDomain = QStringLiteral("write");
constexpr int kChangedBeforeReplace = 1;
} // namespace

bool BrowserParser::changedBeforeReplace(const std::exception &error)
{
    // Only an Error carries a domain and code, so any other exception type answers no.
    const auto *known = dynamic_cast<const Error *>(&error);
    return known && known->domain() == kWriteDomain && known->code() == kChangedBeforeReplace;
}

void BrowserParser::checkStillCurrent(const ReplaceCheck &stillCurrent) const
{
    if (stillCurrent && !stillCurrent())
        throw Error(kWriteDomain, kChangedBeforeReplace,
                    QStringLiteral("%1 changed while it was being written; it was left as it is").arg(m_filePath));
}

bool BrowserParser::copyForBackup(const QString &target, QString &error) const
{
    return BackupRotation::copyBytes(m_filePath, target, error);
}

void BrowserParser::performBackup() const
{
    const auto copy = [this](const QString &target, QString &error) { return copyForBackup(target, error); };
    const auto check = [this](const QString &path) {
        // checkCopy answers by throwing, but the rotation wants a yes or no: an Error becomes
        // false, while other exceptions pass through.
        try {
            checkCopy(path);
            return true;
        } catch (const Error &) {
            return false;
        }
    };
    BackupRotation(m_filePath, copy, check).run();
}

void BrowserParser::backUpForWrite()
{
    if (m_backedUpForWrite)
        return;
    // Should the backup throw, the flag stays unset and a retry backs up again.
    performBackup();
    m_backedUpForWrite = true;
}

void BrowserParser::backupFile(const QString &livePath)
{
    // A file of no known format: any whole copy is sound.
    const auto copy = [&](const QString &target, QString &error) {
        return BackupRotation::copyBytes(livePath, target, error);
    };
    BackupRotation(livePath, copy, [](const QString &) { return true; }).run();
}

} // namespace plovermantle
