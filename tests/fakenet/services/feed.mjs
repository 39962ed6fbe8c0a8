// The JungleBus live feed: a plain websocket at "/junglebus/connection/websocket"
// speaking Centrifugo's JSON client protocol. A client sends "connect" with a
// JungleBus token, then "subscribe" to "query:<subscription id>:mempool"; each
// accepted transaction that the subscription's filter matches is pushed as
// {"push":{"channel","pub":{"data":<JungleBus transaction>,"offset"}}}. The server
// pings with "{}" and counts the "{}" answers. Subscription filters are set
// through the control API: a list of addresses, or every transaction.
import { randomUUID } from 'node:crypto'
import { WebSocketServer } from 'ws'
import { junglebusTxJson } from './junglebus.mjs'

const CHANNEL = /^query:([^:]+):(.+)$/

export class LiveFeed {
  constructor (config) {
    this.config = config
    this.wss = new WebSocketServer({ noServer: true, maxPayload: 1 << 20 })
    this.connections = new Set()
    this.world = null
    this.onTx = entry => this.publish(entry)
  }

  // Follows a (new) world's ledger; connections of the old world are dropped.
  attach (world) {
    this.world?.ledger.off('tx', this.onTx)
    this.dropAll()
    this.world = world
    world.ledger.on('tx', this.onTx)
  }

  handleUpgrade (req, socket, head) {
    this.wss.handleUpgrade(req, socket, head, ws => this.accept(ws))
  }

  accept (ws) {
    const conn = { ws, client: randomUUID(), connected: false, silent: false, channels: new Set(), offset: 0, pingsSent: 0, pongs: 0, received: [] }
    this.connections.add(conn)
    conn.pinger = setInterval(() => {
      if (!conn.connected || conn.silent) return
      conn.pingsSent++
      ws.send('{}')
    }, this.config.pingMs)
    ws.on('message', data => this.onMessage(conn, data.toString('utf8')))
    ws.on('close', () => {
      clearInterval(conn.pinger)
      this.connections.delete(conn)
    })
    ws.on('error', () => ws.terminate())
  }

  reply (conn, value) {
    if (!conn.silent) conn.ws.send(JSON.stringify(value))
  }

  // A frame may hold several commands, one JSON object per line.
  onMessage (conn, text) {
    if (conn.silent) return
    conn.received.push(text)
    for (const line of text.split('\n')) {
      if (line.trim() === '') continue
      let command
      try {
        command = JSON.parse(line)
      } catch {
        conn.ws.close(3501, 'bad request')
        return
      }
      if (!this.onCommand(conn, command)) return
    }
  }

  // Handles one command; false when the connection was closed.
  onCommand (conn, command) {
    if (command === null || typeof command !== 'object' || Array.isArray(command)) {
      conn.ws.close(3501, 'bad request')
      return false
    }
    const id = command.id
    if (Object.keys(command).length === 0) {
      conn.pongs++
      return true
    }
    if ('connect' in command) {
      if (!this.world.tokens.valid(command.connect?.token)) {
        conn.ws.close(3500, 'invalid token')
        return false
      }
      conn.connected = true
      const ping = Math.max(1, Math.round(this.config.pingMs / 1000))
      this.reply(conn, { id, connect: { client: conn.client, version: '5.4.9', ping, pong: true } })
      return true
    }
    if (!conn.connected) {
      conn.ws.close(3501, 'bad request')
      return false
    }
    if ('subscribe' in command) return this.onSubscribe(conn, id, command.subscribe?.channel)
    if ('unsubscribe' in command) {
      conn.channels.delete(command.unsubscribe?.channel)
      this.reply(conn, { id, unsubscribe: {} })
      return true
    }
    this.reply(conn, { id, error: { code: 104, message: 'method not found' } })
    return true
  }

  onSubscribe (conn, id, channel) {
    if (typeof channel !== 'string' || !CHANNEL.test(channel)) {
      this.reply(conn, { id, error: { code: 102, message: 'unknown channel' } })
    } else if (conn.channels.has(channel)) {
      this.reply(conn, { id, error: { code: 105, message: 'already subscribed' } })
    } else {
      conn.channels.add(channel)
      this.reply(conn, { id, subscribe: {} })
    }
    return true
  }

  matches (subscriptionId, entry) {
    const filter = this.world.subscriptions.get(subscriptionId)
    if (!filter) return false
    return filter.all || entry.addresses.some(a => filter.addresses.has(a))
  }

  publish (entry) {
    let data = null
    for (const conn of this.connections) {
      for (const channel of conn.channels) {
        const [, subscriptionId, stream] = CHANNEL.exec(channel)
        if (stream !== 'mempool' || !this.matches(subscriptionId, entry)) continue
        data ??= junglebusTxJson(entry)
        this.reply(conn, { push: { channel, pub: { data, offset: ++conn.offset } } })
      }
    }
  }

  // Test hooks on every open connection: a text message as given, raw bytes
  // written past the websocket framing, or silence (no pings, replies or
  // publications from then on, the socket left open).
  sendAll (text) {
    for (const conn of this.connections) conn.ws.send(text)
  }

  writeRawAll (bytes) {
    for (const conn of this.connections) conn.ws._socket.write(bytes)
  }

  silenceAll () {
    for (const conn of this.connections) conn.silent = true
  }

  dropAll () {
    for (const conn of this.connections) conn.ws.close(3001, 'shutdown')
  }

  terminateAll () {
    for (const conn of this.connections) {
      clearInterval(conn.pinger)
      conn.ws.terminate()
    }
    this.connections.clear()
  }

  snapshot () {
    return [...this.connections].map(c => ({
      client: c.client,
      connected: c.connected,
      channels: [...c.channels],
      pingsSent: c.pingsSent,
      pongs: c.pongs,
      silent: c.silent,
      received: c.received
    }))
  }
}
