#pragma once
// The entries of an ncdu JSON export as lines a test can compare: one line per file or folder,
// its path below the export's top folder (names joined by "/", raw bytes as the export holds
// them) and its fields sorted by key ("asize=5 dsize=4096 ino=..."), the lines sorted. Fields a
// test leaves out are named in `ignored`. A small reader of exactly what the exports hold (arrays,
// objects, strings with JSON escapes of bytes below 0x80, numbers, true and false); anything
// else fails the reading (an empty result and `error` set).

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace dunmere::testing {

class NcduJsonEntries {
  public:
    NcduJsonEntries(std::string_view text, std::set<std::string> ignored)
        : m_text(text), m_ignored(std::move(ignored)) {}

    std::vector<std::string> Read() {
        std::vector<std::string> lines;
        Blank();
        if (!Take('[') || !Number() || !Take(',') || !Number() || !Take(',') || !Skip() ||
            !Take(',') || !Folder("", true, lines) || !Take(']')) {
            error = "not an export near byte " + std::to_string(m_at);
            return {};
        }
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    std::string error;

  private:
    void Blank() {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\n' ||
                                        m_text[m_at] == '\r' || m_text[m_at] == '\t')) {
            ++m_at;
        }
    }
    bool Take(char c) {
        Blank();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }
    bool Peek(char c) {
        Blank();
        return m_at < m_text.size() && m_text[m_at] == c;
    }
    bool String(std::string& out) {
        if (!Take('"')) {
            return false;
        }
        out.clear();
        while (m_at < m_text.size() && m_text[m_at] != '"') {
            char c = m_text[m_at++];
            if (c == '\\') {
                if (m_at >= m_text.size()) {
                    return false;
                }
                const char e = m_text[m_at++];
                const std::string_view plain = "\"\\/bfnrt";
                const std::string_view meant = "\"\\/\b\f\n\r\t";
                if (const auto at = plain.find(e); at != std::string_view::npos) {
                    c = meant[at];
                } else if (e == 'u' && m_at + 4 <= m_text.size()) {
                    const unsigned value =
                        std::stoul(std::string(m_text.substr(m_at, 4)), nullptr, 16);
                    if (value >= 0x80) {
                        return false;  // the exports escape only bytes below 0x80
                    }
                    c = static_cast<char>(value);
                    m_at += 4;
                } else {
                    return false;
                }
            }
            out.push_back(c);
        }
        return Take('"');
    }
    bool Number(std::string* out = nullptr) {
        Blank();
        const std::size_t start = m_at;
        while (m_at < m_text.size() &&
               (std::isdigit(static_cast<unsigned char>(m_text[m_at])) || m_text[m_at] == '-')) {
            ++m_at;
        }
        if (out != nullptr) {
            out->assign(m_text.substr(start, m_at - start));
        }
        return m_at > start;
    }
    bool Value(std::string& out) {
        Blank();
        if (Peek('"')) {
            std::string text;
            if (!String(text)) {
                return false;
            }
            out = "\"" + text + "\"";
            return true;
        }
        for (const std::string_view word : {"true", "false"}) {
            if (m_text.substr(m_at, word.size()) == word) {
                m_at += word.size();
                out = word;
                return true;
            }
        }
        return Number(&out);
    }
    // Skips any value (the metadata object).
    bool Skip() {
        Blank();
        if (Take('{')) {
            while (!Take('}')) {
                std::string key;
                std::string value;
                if (!String(key) || !Take(':') || !Skip()) {
                    return false;
                }
                Take(',');
            }
            return true;
        }
        std::string ignored;
        return Value(ignored);
    }
    // An info object: its name and its fields as one text.
    bool Info(std::string& name, std::string& fields) {
        if (!Take('{')) {
            return false;
        }
        std::map<std::string, std::string> values;
        while (!Take('}')) {
            std::string key;
            std::string value;
            if (!String(key) || !Take(':') || !Value(value)) {
                return false;
            }
            values[key] = value;
            Take(',');
        }
        const auto named = values.find("name");
        if (named == values.end()) {
            return false;
        }
        name = named->second.substr(1, named->second.size() - 2);
        fields.clear();
        for (const auto& [key, value] : values) {
            if (key != "name" && m_ignored.count(key) == 0) {
                fields += " " + key + "=" + value;
            }
        }
        return true;
    }
    bool Folder(const std::string& parent, bool top, std::vector<std::string>& lines) {
        std::string name;
        std::string fields;
        if (!Take('[') || !Info(name, fields)) {
            return false;
        }
        const std::string path = top ? std::string(".") : parent + "/" + name;
        lines.push_back("D " + path + fields);
        while (Take(',')) {
            if (Peek('[')) {
                if (!Folder(path, false, lines)) {
                    return false;
                }
            } else {
                if (!Info(name, fields)) {
                    return false;
                }
                lines.push_back("F " + path + "/" + name + fields);
            }
        }
        return Take(']');
    }

    std::string_view m_text;
    std::set<std::string> m_ignored;
    std::size_t m_at = 0;
};

}  // namespace dunmere::testing
