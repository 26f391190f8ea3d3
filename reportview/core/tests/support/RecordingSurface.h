/*
 * Stands in for a real output device by keeping a cursor, a font state and a page number, and by
 * turning drawing calls into records that a test reads afterwards. Print and Line stamp their
 * records with the current page, and Print adds the cursor and font before moving the cursor. Text
 * measures are plain arithmetic on the font size, so expected positions can be worked out by hand.
 * Once EndDoc has been called, Print throws.
 */
#pragma once
// Test support: a drawing surface with fixed text metrics that records what is drawn. A text is
// 10 twips per point of font size per character (code point) wide and 20 twips per point high
// (one line); the landscape page is 15840 by 12240 twips (11 by 8.5 inches).

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "reportview/core/DrawingSurface.h"

namespace quillet::testing {

// The position is where the cursor stood before the text moved it.
struct PrintedText {
    int page = 0;
    double x = 0;
    double y = 0;
    double size = 0;
    bool italic = false;
    std::string text;
};

struct DrawnLine {
    int page = 0;
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    bool box = false;
};

class RecordingSurface final : public DrawingSurface {
  public:
    static constexpr double kLongSide = 15840;
    static constexpr double kShortSide = 12240;

    int Orientation() const override { return m_orientation; }
    void Orientation(int value) override {
        m_orientation = value;
        // Recorded even when the value does not change, so a test sees the full sequence of
        // settings.
        orientations.push_back(value);
    }
    double ScaleWidth() const override {
        return m_orientation == kLandscape ? kLongSide : kShortSide;
    }
    double ScaleHeight() const override {
        return m_orientation == kLandscape ? kShortSide : kLongSide;
    }
    double CurrentX() const override { return m_x; }
    void CurrentX(double value) override { m_x = value; }
    double CurrentY() const override { return m_y; }
    void CurrentY(double value) override { m_y = value; }
    double FontSize() const override { return m_size; }
    void FontSize(double points) override { m_size = points; }
    bool FontItalic() const override { return m_italic; }
    void FontItalic(bool italic) override { m_italic = italic; }
    double TextWidth(std::string_view text) const override {
        double characters = 0;
        for (const char c : text) {
            // Skips UTF-8 continuation bytes, which have the form 10xxxxxx: "é" is 0xC3 0xA9 and
            // counts as one character.
            characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
        }
        // Print without endLine measures its text through this method, so it raises these counters
        // as well.
        ++measurements;
        measuredCharacters += static_cast<long>(characters);
        return characters * m_size * 10;
    }
    // The text is ignored, so an empty line is as high as a full one: 200 twips at 10 points.
    double TextHeight(std::string_view) const override { return m_size * 20; }
    void Print(std::string_view text, bool endLine) override {
        if (m_ended) {
            throw std::logic_error("drawing after EndDoc");
        }
        // Empty text leaves no record, but with endLine it still moves the cursor down a line.
        if (!text.empty()) {
            texts.push_back({m_page, m_x, m_y, m_size, m_italic, std::string(text)});
        }
        if (endLine) {
            m_y += TextHeight(text);
            m_x = 0;
        } else {
            m_x += TextWidth(text);
        }
    }
    void Line(double x1, double y1, double x2, double y2, bool box) override {
        lines.push_back({m_page, x1, y1, x2, y2, box});
    }
    int Page() const override { return m_page; }
    // Only the cursor is reset; font and orientation carry over to the new page.
    void NewPage() override {
        ++m_page;
        m_x = 0;
        m_y = 0;
    }
    void EndDoc() override {
        ++endDocs;
        m_ended = true;
    }

    // The texts printed on `page` (0: every page), in order.
    std::vector<PrintedText> TextsOn(int page) const {
        std::vector<PrintedText> result;
        for (const PrintedText& text : texts) {
            if (page == 0 || text.page == page) {
                result.push_back(text);
            }
        }
        return result;
    }
    // Returns the first exact match, or null. The pointer leads into texts, so a later Print may
    // invalidate it.
    const PrintedText* Find(std::string_view text, int page = 0) const {
        for (const PrintedText& printed : texts) {
            if (printed.text == text && (page == 0 || printed.page == page)) {
                return &printed;
            }
        }
        return nullptr;
    }

    std::vector<PrintedText> texts;
    std::vector<DrawnLine> lines;
    std::vector<int> orientations;
    int endDocs = 0;
    mutable long measurements = 0;
    mutable long measuredCharacters = 0;

  private:
    int m_orientation = kPortrait;
    double m_x = 0;
    double m_y = 0;
    double m_size = 10;
    bool m_italic = false;
    // Pages count from 1, which leaves 0 free to mean every page in TextsOn and Find.
    int m_page = 1;
    bool m_ended = false;
};

}  // namespace quillet::testing
