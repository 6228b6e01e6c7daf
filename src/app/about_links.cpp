/*
 * Joins the header's constants into link targets; code 3 with output "none" gives the failure text
 * "Error 3, none".
 */
#include "app/about_links.h"

namespace app {

std::string MailLinkTarget() { return "mailto:" + std::string(kMailAddress) + "?subject=Sectrove"; }

std::string WebLinkTarget() { return std::string(kWebAddress); }

std::string LinkFailureMessage(int code, std::string_view output) {
    return "Error " + std::to_string(code) + ", " + std::string(output);
}

}  // namespace app
