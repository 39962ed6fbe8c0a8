// Assembles the fake network: one HTTP server on 127.0.0.1 that serves every
// fake service under its own path prefix, the live-feed websocket, and the
// control API. A "world" is the resettable state (ledger, faucet, identity
// keys, feed subscriptions, JungleBus tokens) with the routes bound to it.
import http from 'node:http'
import https from 'node:https'
import { applyFault, Counts, Faults, Router, runHandler, sendJson, sendText } from './http.mjs'
import { Faucet } from './faucet.mjs'
import { Ledger } from './ledger.mjs'
import { AnswerTaps, BufferedResponse, sendAnswer } from './mutation.mjs'
import { restoreWorldState, saveWorldState } from './world_state.mjs'
import { buildSettings, OPERATOR_DOMAIN, protocolAddresses, SUBSCRIPTION_IDS, SUBSCRIPTION_KINDS } from './settings.mjs'
import { arcRoutes } from '../services/arc.mjs'
import { controlRoutes } from '../services/control.mjs'
import { LiveFeed } from '../services/feed.mjs'
import { junglebusRoutes, TokenStore } from '../services/junglebus.mjs'
import { operatorRoutes } from '../services/operator.mjs'
import { ordinalsRoutes } from '../services/ordinals.mjs'
import { PaymailInbox, paymailControlRoutes, paymailRoutes } from '../services/paymail.mjs'
import { foreignPaymailRoutes, localPaymailRoutes, operatorPaymailRoutes, paymailHostControlRoutes, PaymailWorld } from '../services/paymail_hosts.mjs'
import { makeTestTls } from './test_ca.mjs'
import { wocRoutes } from '../services/woc.mjs'

const FEED_PATH = '/junglebus/connection/websocket'
const CONTROL_PREFIX = '/__control/'

function createWorld (config) {
  const ledger = new Ledger({ minFeePerKb: config.minFeePerKb })
  const world = {
    ledger,
    faucet: new Faucet(ledger),
    kinds: protocolAddresses(),
    pki: new Map(), // lower-case alias -> public key hex
    subscriptions: new Map(), // JungleBus subscription id -> {addresses: Set, all}
    tokens: new TokenStore(),
    paymail: new PaymailInbox(), // deliveries to the paymail receivers
    arcStatuses: new Map(), // txid -> {txStatus, extraInfo} that ARC's status route answers
    arcNextStatuses: [], // {txStatus, extraInfo} the next ARC broadcasts answer, first first
    paymailWorld: new PaymailWorld(), // operator names and claims, foreign hosts, the local stand-in
    router: new Router(),
    foreignRouter: new Router(), // the HTTPS foreign paymail hosts
    localRouter: new Router() // the HTTPS stand-in of the local paymail host
  }
  // VNS's built-in subscriptions follow their protocol addresses from the start.
  SUBSCRIPTION_IDS.forEach((id, i) => {
    world.subscriptions.set(id, { addresses: new Set([world.kinds[SUBSCRIPTION_KINDS[i]][0]]), all: false })
  })
  const ctx = { ...world, config, domain: OPERATOR_DOMAIN }
  world.router.add([
    ...wocRoutes(ctx),
    ...arcRoutes(ctx),
    ...operatorRoutes(ctx),
    ...junglebusRoutes(ctx),
    ...ordinalsRoutes(ctx),
    ...paymailRoutes(ctx),
    ...operatorPaymailRoutes(ctx)
  ])
  world.foreignRouter.add(foreignPaymailRoutes(ctx))
  world.localRouter.add(localPaymailRoutes(ctx))
  return world
}

function decodeParams (params) {
  const decoded = {}
  for (const [key, value] of Object.entries(params)) decoded[key] = decodeURIComponent(value)
  return decoded
}

function rejectUpgrade (socket, status, text) {
  socket.end(`HTTP/1.1 ${status} ${text}\r\ncontent-length: 0\r\nconnection: close\r\n\r\n`)
}

export async function startFakenet ({ host = '127.0.0.1', port = 0 } = {}) {
  const config = { pageSize: 1000, pingMs: 25000, minFeePerKb: 1 }
  const counts = new Counts()
  const faults = new Faults()
  const taps = new AnswerTaps()
  const savedWorlds = new Map() // name -> saved world state
  let world = createWorld(config)
  const feed = new LiveFeed(config)
  feed.attach(world)

  const app = {
    world: () => world,
    counts,
    faults,
    taps,
    feed,
    config,
    saveWorld (name) {
      savedWorlds.set(name, saveWorldState(world))
    },
    // False when no world was saved under the name.
    restoreWorld (name) {
      const saved = savedWorlds.get(name)
      if (!saved) return false
      restoreWorldState(world, saved)
      return true
    },
    reset (scope) {
      counts.clear()
      faults.clear()
      taps.clear()
      world.arcNextStatuses.length = 0 // queued like faults, dropped with them
      if (scope === 'all') {
        world = createWorld(config)
        feed.attach(world)
      }
    }
  }
  const control = new Router()
  control.add(controlRoutes(app))
  control.add(paymailControlRoutes(app))
  control.add(paymailHostControlRoutes(app))

  // The origin a request came in on, for a redirect within this world.
  const baseOf = req => `${req.socket.encrypted ? 'https' : 'http'}://${req.headers.host}`

  async function serve (req, res, router, counted) {
    const url = new URL(req.url, 'http://127.0.0.1')
    const path = url.pathname
    const found = router.match(req.method, path)
    const handle = async res => {
      if (!found) return sendText(res, 404, 'Not Found')
      let params
      try {
        params = decodeParams(found.params)
      } catch {
        return sendText(res, 400, 'Bad Request')
      }
      await runHandler(found.route.handle, req, res, params, url)
    }
    if (counted) {
      const name = found ? found.route.name : 'unmatched'
      counts.hit(name, found ? path : null)
      if (await applyFault(faults.take(name, path), res, handle)) return
      // A tapped route is answered into a buffer first: recorded clean, then
      // sent as the matching mutation changes it.
      if (found && req.method !== 'HEAD' && taps.wanted(name, path)) {
        const buffered = new BufferedResponse()
        await handle(buffered)
        const answer = buffered.answer()
        taps.record(req, url, name, answer)
        return sendAnswer(res, answer, taps.find(name, path), baseOf(req))
      }
    }
    await handle(res)
  }

  // Node closes a kept connection after 5 idle seconds, while its fetch
  // reuses one for up to 4 seconds by its own clock: on a busy machine the
  // client's late reuse met a socket the server had just closed ("other side
  // closed"). Idle connections stay open as long as real services keep them.
  const keepIdleConnections = srv => {
    srv.keepAliveTimeout = 65000
    srv.headersTimeout = 66000
  }
  const server = http.createServer((req, res) => {
    const isControl = req.url.startsWith(CONTROL_PREFIX)
    serve(req, res, isControl ? control : world.router, !isControl).catch(e => {
      process.stderr.write(`fakenet: request failed: ${e?.stack ?? e}\n`)
      if (!res.headersSent) sendJson(res, 500, { error: 'internal error' })
    })
  })
  server.on('clientError', (err, socket) => socket.destroy(err))
  keepIdleConnections(server)
  // The HTTPS hosts share the counting, faults and handlers of the main port.
  const tls = makeTestTls()
  const httpsHost = (material, routerOf) => {
    const s = https.createServer(material, (req, res) => {
      serve(req, res, routerOf(), true).catch(e => {
        process.stderr.write(`fakenet: request failed: ${e?.stack ?? e}\n`)
        if (!res.headersSent) sendJson(res, 500, { error: 'internal error' })
      })
    })
    s.on('clientError', (err, socket) => socket.destroy(err))
    s.on('tlsClientError', () => {})
    keepIdleConnections(s)
    return s
  }
  const foreignServer = httpsHost(tls.foreign, () => world.foreignRouter)
  const localServer = httpsHost(tls.local, () => world.localRouter)
  server.on('upgrade', (req, socket, head) => {
    socket.on('error', () => socket.destroy())
    const path = new URL(req.url, 'http://127.0.0.1').pathname
    if (path !== FEED_PATH) return rejectUpgrade(socket, 404, 'Not Found')
    counts.hit('junglebus.feed')
    const fault = faults.take('junglebus.feed', path)
    const proceed = () => {
      if (fault?.status) return rejectUpgrade(socket, fault.status, 'Refused')
      feed.handleUpgrade(req, socket, head)
    }
    if (fault?.delayMs) setTimeout(proceed, fault.delayMs)
    else proceed()
  })

  const listen = (srv, at) => new Promise((resolve, reject) => {
    srv.once('error', reject)
    srv.listen(at, host, resolve)
  })
  await listen(server, port)
  await listen(foreignServer, 0)
  await listen(localServer, 0)
  const actualPort = server.address().port
  const base = `http://${host}:${actualPort}`
  const settings = buildSettings(base, `ws://${host}:${actualPort}`, world.kinds)
  const foreignPort = foreignServer.address().port
  // Every https request to port 443 reaches the foreign hosts; their
  // certificate (for *.paymail.test) is trusted through the test CA.
  settings.test_network = {
    connect_to: [`:443:${host}:${foreignPort}`],
    extra_ca_file: tls.caFile
  }

  return {
    port: actualPort,
    base,
    settings,
    control: `${base}/__control`,
    faucetAddress: world.faucet.address,
    paymail: {
      foreignPort,
      localPort: localServer.address().port,
      localCertFile: tls.localCertFile,
      caFile: tls.caFile
    },
    app,
    close () {
      feed.terminateAll()
      for (const srv of [server, foreignServer, localServer]) srv.closeAllConnections()
      const closing = srv => new Promise(resolve => srv.close(() => resolve()))
      return Promise.all([server, foreignServer, localServer].map(closing))
    }
  }
}
