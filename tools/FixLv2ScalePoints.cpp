// Rewrites the LV2 scale points of discrete parameters in plain units.
//
// The framework's LV2 generator writes each scale point's rdf:value as a normalised 0..1 number
// while the parameter's lv2:minimum and lv2:maximum are plain, so a host choosing "1/4" by its
// scale point would set a different note value. The points are evenly spaced over the range,
// so point i of n is minimum + i × (maximum − minimum) / (n − 1).
//
// Usage: quorvane_fix_lv2 <file.ttl>...   (rewrites in place; idempotent)

#include <cstdio>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{
std::string formatNumber (double v)
{
    char text[64];
    std::snprintf (text, sizeof (text), "%.9g", v);
    return text;
}

std::string fixBlock (const std::string& block)
{
    static const std::regex minimumRe ("\tlv2:minimum ([-+0-9.eE]+)");
    static const std::regex maximumRe ("\tlv2:maximum ([-+0-9.eE]+)");
    static const std::regex valueRe ("(\t\trdf:value )([-+0-9.eE]+)( ;)");

    std::smatch minMatch, maxMatch;
    if (! std::regex_search (block, minMatch, minimumRe) || ! std::regex_search (block, maxMatch, maximumRe))
        return block;

    const auto minimum = std::stod (minMatch[1].str());
    const auto maximum = std::stod (maxMatch[1].str());

    std::vector<std::smatch> points;
    for (auto it = std::sregex_iterator (block.begin(), block.end(), valueRe); it != std::sregex_iterator(); ++it)
        points.push_back (*it);

    if (points.size() < 2)
        return block;

    std::string out;
    size_t last = 0;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto& m = points[i];
        const auto plain = minimum + (double) i * (maximum - minimum) / (double) (points.size() - 1);
        out += block.substr (last, (size_t) m.position (0) - last);
        out += m[1].str() + formatNumber (plain) + m[3].str();
        last = (size_t) (m.position (0) + m.length (0));
    }
    out += block.substr (last);
    return out;
}
} // namespace

int main (int argc, char** argv)
{
    for (int a = 1; a < argc; ++a)
    {
        std::ifstream in (argv[a], std::ios::binary);
        if (! in)
        {
            std::cerr << "cannot read " << argv[a] << "\n";
            return 1;
        }
        std::stringstream buffer;
        buffer << in.rdbuf();
        const auto text = buffer.str();

        // Statements end with " .\n"; each parameter is one statement.
        std::string out;
        size_t start = 0;
        while (start < text.size())
        {
            auto end = text.find (" .\n", start);
            end = end == std::string::npos ? text.size() : end + 3;
            out += fixBlock (text.substr (start, end - start));
            start = end;
        }

        if (out != text)
        {
            std::ofstream file (argv[a], std::ios::binary | std::ios::trunc);
            file << out;
        }
    }
    return 0;
}
