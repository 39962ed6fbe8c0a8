// The HTTP plumbing shared by the fake services: a route table matched by
// method and path pattern, per-route request counts, injected faults (an
// error status or a delay for the next N requests of a route), bounded body
// reading, and small answer helpers. A handler that throws answers 500; the
// process never goes down for a bad request.

const MAX_BODY_BYTES = 32 * 1024 * 1024

export class HttpError extends Error {
  constructor (status, body, type = 'text/plain; charset=utf-8') {
    super(typeof body === 'string' ? body : JSON.stringify(body))
    this.status = status
    this.body = body
    this.type = type
  }
}

export function sendText (res, status, text, type = 'text/plain; charset=utf-8') {
  const body = Buffer.from(text, 'utf8')
  res.writeHead(status, { 'content-type': type, 'content-length': body.length })
  res.end(body)
}

export function sendJson (res, status, value) {
  sendText(res, status, JSON.stringify(value), 'application/json; charset=utf-8')
}

export function readBody (req) {
  return new Promise((resolve, reject) => {
    const chunks = []
    let size = 0
    req.on('data', chunk => {
      size += chunk.length
      if (size > MAX_BODY_BYTES) {
        reject(new HttpError(413, 'Payload Too Large'))
        req.destroy()
        return
      }
      chunks.push(chunk)
    })
    req.on('end', () => resolve(Buffer.concat(chunks)))
    req.on('error', reject)
  })
}

// The body as JSON; `onBad` builds the HttpError for a body that is not JSON.
export async function readJson (req, onBad) {
  const body = await readBody(req)
  try {
    return JSON.parse(body.toString('utf8'))
  } catch {
    throw onBad(body)
  }
}

const STATUS_TEXTS = { 429: 'Too Many Requests', 500: 'Internal Server Error', 502: 'Bad Gateway', 503: 'Service Unavailable' }

// Injected faults: each rule matches a route name or a path prefix (text that
// starts with "/") and applies to the next `count` matching requests.
export class Faults {
  constructor () {
    this.rules = []
  }

  add ({ route, status = 0, delayMs = 0, count = 1, body, handled = false }) {
    this.rules.push({ route, status, delayMs, remaining: count, body, handled })
  }

  take (name, path) {
    const rule = this.rules.find(r => r.route === name || (r.route.startsWith('/') && path.startsWith(r.route)))
    if (!rule) return null
    rule.remaining--
    if (rule.remaining <= 0) this.rules.splice(this.rules.indexOf(rule), 1)
    return rule
  }

  clear () {
    this.rules = []
  }
}

export class Counts {
  constructor () {
    this.byRoute = new Map()
    this.byPath = new Map()
  }

  // A request to the route `name`, and to its path when one is given (the
  // scenario tests count one address's polls by it).
  hit (name, path) {
    this.byRoute.set(name, (this.byRoute.get(name) ?? 0) + 1)
    if (path) this.byPath.set(path, (this.byPath.get(path) ?? 0) + 1)
  }

  snapshot () {
    const routes = Object.fromEntries([...this.byRoute.entries()].sort())
    const paths = Object.fromEntries([...this.byPath.entries()].sort())
    const total = [...this.byRoute.values()].reduce((a, b) => a + b, 0)
    return { routes, paths, total }
  }

  clear () {
    this.byRoute.clear()
    this.byPath.clear()
  }
}

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms))

// Applies a matching fault: waits its delay, and answers its status when it has one.
// Returns true when the request was answered here.
// `serveNormally(res)` runs the route's handler. A "handled" fault lets the
// service do its work (a broadcast reaches the ledger) and replaces only the
// answer, as when a reply is lost on its way back.
export async function applyFault (fault, res, serveNormally) {
  if (!fault) return false
  if (fault.delayMs > 0) await sleep(fault.delayMs)
  if (!fault.status) return false
  if (fault.handled) await serveNormally(discardingResponse())
  sendText(res, fault.status, fault.body ?? STATUS_TEXTS[fault.status] ?? '')
  return true
}

function discardingResponse () {
  return { headersSent: false, writeHead () {}, setHeader () {}, write () {}, end () {}, destroy () {} }
}

// Route table. A route is {method, pattern (RegExp with named groups), name, handle}.
export class Router {
  constructor () {
    this.routes = []
  }

  add (routes) {
    this.routes.push(...routes)
  }

  match (method, path) {
    for (const route of this.routes) {
      if (route.method !== method && !(route.method === 'GET' && method === 'HEAD')) continue
      const m = route.pattern.exec(path)
      if (m) return { route, params: m.groups ?? {} }
    }
    return null
  }
}

// Runs a handler and turns its failures into answers.
export async function runHandler (handle, req, res, params, url) {
  try {
    await handle(req, res, params, url)
  } catch (e) {
    if (res.headersSent) return res.destroy()
    if (e instanceof HttpError) {
      if (typeof e.body === 'string') sendText(res, e.status, e.body, e.type)
      else sendJson(res, e.status, e.body)
      return
    }
    process.stderr.write(`fakenet: handler failed: ${e?.stack ?? e}\n`)
    sendText(res, 500, 'Internal Server Error')
  }
}
