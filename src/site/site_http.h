// site_http.h -- the site's serving rules answering cpp-httplib's requests, for every server of the site.
#pragma once

#include <httplib.h>

#include "site/site_serving.h"

// Answers a GET (or HEAD) of the site on a GuardedServer, which hands the request's Accept-Encoding over
// as SiteAcceptEncoding so that the library never compresses what the rules already did.
void answerSite(SiteFiles& site, const httplib::Request& req, httplib::Response& res);
