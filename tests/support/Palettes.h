#pragma once

// For widget tests only: the palettes the windows are tried in.

#include <QApplication>
#include <QColor>
#include <QPalette>
#include <QStyle>

namespace plovermantle::test {

// The style's own light palette (Fusion's).
inline QPalette lightPalette()
{
    return QApplication::style()->standardPalette();
}

// qt6ct's "darker" colour scheme: white text on near black, and a dark blue
// highlight that stands out little from the window.
inline QPalette darkPalette()
{
    QPalette palette;
    const struct {
        QPalette::ColorRole role;
        const char *colour;
    } roles[] = {
        {QPalette::WindowText, "#ffffff"}, {QPalette::Button, "#424245"},        {QPalette::Light, "#979797"},
        {QPalette::Midlight, "#5e5c5b"},   {QPalette::Dark, "#302f2e"},          {QPalette::Mid, "#4a4947"},
        {QPalette::Text, "#ffffff"},       {QPalette::BrightText, "#ffffff"},    {QPalette::ButtonText, "#ffffff"},
        {QPalette::Base, "#3d3d3d"},       {QPalette::Window, "#222020"},        {QPalette::Shadow, "#e7e4e0"},
        {QPalette::Highlight, "#12608a"},  {QPalette::HighlightedText, "#f9f9f9"}, {QPalette::Link, "#0986d3"},
        {QPalette::LinkVisited, "#a70b06"}, {QPalette::AlternateBase, "#5c5b5a"}, {QPalette::ToolTipBase, "#3f3f36"},
        {QPalette::ToolTipText, "#ffffff"}, {QPalette::PlaceholderText, "#80ffffff"},
    };
    for (const auto &entry : roles)
        palette.setColor(entry.role, QColor::fromString(QLatin1String(entry.colour)));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        palette.setColor(QPalette::Disabled, role, QColor(0x80, 0x80, 0x80));
    return palette;
}

// Puts `palette` on the application while it lives.
class ApplicationPalette {
public:
    explicit ApplicationPalette(const QPalette &palette) : m_saved(QApplication::palette())
    {
        QApplication::setPalette(palette);
    }
    ~ApplicationPalette() { QApplication::setPalette(m_saved); }
    ApplicationPalette(const ApplicationPalette &) = delete;
    ApplicationPalette &operator=(const ApplicationPalette &) = delete;

private:
    QPalette m_saved;
};

} // namespace plovermantle::test
