// Serves the built page with the stand-in host for a look in a browser: node preview/serve.mjs [port]
import { readFile } from 'node:fs/promises'
import { createServer } from 'node:http'
import { extname, join, normalize } from 'node:path'
import { fileURLToPath } from 'node:url'

const here = fileURLToPath(new URL('.', import.meta.url))
const dist = join(here, '..', 'dist')
const port = Number(process.argv[2] ?? 4178)
const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml',
  '.png': 'image/png', '.webp': 'image/webp' }

createServer(async (request, response) => {
  const path = normalize(decodeURIComponent(new URL(request.url, 'http://localhost').pathname))
  try {
    if (path === '/mock-host.js') {
      response.writeHead(200, { 'content-type': types['.js'] })
      response.end(await readFile(join(here, 'mock-host.js')))
      return
    }
    const file = join(dist, path === '/' ? 'index.html' : path)
    if (!file.startsWith(dist)) throw new Error('outside dist')
    let body = await readFile(file)
    if (file.endsWith('index.html')) {
      body = body.toString().replace('<head>', '<head><script src="/mock-host.js"></script>')
    }
    response.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' })
    response.end(body)
  } catch {
    response.writeHead(404)
    response.end()
  }
}).listen(port, '127.0.0.1', () => console.log(`preview on http://127.0.0.1:${port}/`))
