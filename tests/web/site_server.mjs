// site_server.mjs -- the built site on a loopback port the system picks, with every request it was asked for.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';

const types = {
    '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
    '.svg': 'image/svg+xml', '.data': 'application/octet-stream', '.png': 'image/png',
    '.webmanifest': 'application/manifest+json',
};

export async function serveSite(root) {
    const requests = [];
    const server = createServer(async (req, res) => {
        const asked = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname));
        requests.push({ path: asked, host: req.headers.host });
        const path = asked === '/' ? '/index.html' : asked;
        try {
            const body = await readFile(join(root, path));
            res.writeHead(200, { 'content-type': types[extname(path)] || 'application/octet-stream',
                                 'cache-control': 'no-store' });
            res.end(body);
        } catch {
            res.writeHead(404);
            res.end();
        }
    });
    await new Promise(resolve => server.listen(0, '127.0.0.1', resolve));
    return { url: `http://127.0.0.1:${server.address().port}/`, requests, close: () => server.close() };
}
