/*
 * Turns one Safari bookmark entry into a SafariEntry. The templates work on any handle offering
 * item, isText and text, and the four explicit instantiations at the end supply the PlistRef and
 * PlistView::Ref versions that other files link against.
 */
#include "parsers/SafariEntry.h"

#include "models/Identifiers.h"
#include "parsers/PlistNode.h"
#include "parsers/PlistView.h"
#include "parsers/SafariPlistKeys.h"

namespace plovermantle {

using namespace safari;

template <typename Ref>
std::optional<QString> SafariEntry::textOf(Ref node)
{
    std::optional<QString> text = node.text();
    if (text)
        *text = browserText(*text);
    return text;
}

template <typename Ref>
std::optional<SafariEntry> SafariEntry::of(Ref entry)
{
    const Ref type = entry.item(kType);
    // A missing type key gives a null handle whose isText is false, so the entry is skipped.
    const bool isFolder = type.isText(kFolderType);
    if (!isFolder && !type.isText(kLeafType))
        return std::nullopt;

    std::optional<QString> title = textOf(entry.item(kTitle));
    if (!title)
        title = textOf(entry.item(kUriDictionary).item(kUriTitle));
    // Untitled stays untitled: a placeholder would be written into every browser.
    SafariEntry result{isFolder, title.value_or(QString()), std::nullopt};
    if (!isFolder)
        result.url = textOf(entry.item(kUrl));
    return result;
}

template std::optional<SafariEntry> SafariEntry::of(PlistRef);
template std::optional<SafariEntry> SafariEntry::of(PlistView::Ref);
template std::optional<QString> SafariEntry::textOf(PlistRef);
template std::optional<QString> SafariEntry::textOf(PlistView::Ref);

} // namespace plovermantle
