// What the about box shows and where its two links lead.
#pragma once

#include <string>
#include <string_view>

namespace app {

// The version the application carries and the about box shows.
inline constexpr std::string_view kVersion = "2.1.3";

// The contact address and the web site (placeholders under a reserved domain).
inline constexpr std::string_view kMailAddress = "sectrove@example.org";
inline constexpr std::string_view kWebAddress = "https://sectrove.example.org/";

// The program that hands a link to the desktop's default application.
inline constexpr std::string_view kOpenCommand = "xdg-open";

// "mailto:" + address + "?subject=Sectrove": a new message with that subject.
std::string MailLinkTarget();
// The web site's address.
std::string WebLinkTarget();

// The message for a link command that failed: "Error " + code + ", " + output.
std::string LinkFailureMessage(int code, std::string_view output);

}  // namespace app
