// site_http.cpp -- a SiteResponse written into cpp-httplib's response.
#include "site/site_http.h"

#include "site/guarded_server.h"

void answerSite(SiteFiles& site, const httplib::Request& req, httplib::Response& res) {
    SiteResponse answer =
        site.get(req.path, req.get_header_value(SiteAcceptEncoding), req.get_header_value("If-None-Match"));
    res.status = answer.status;
    for (const auto& [name, value] : answer.headers)
        res.set_header(name, value);
    if (answer.status == 200) {
        std::string type = res.get_header_value("Content-Type");
        res.set_content(std::move(answer.body), type);
    } else if (answer.status == 404) {
        res.set_content("not found\n", "text/plain");
    }
}
