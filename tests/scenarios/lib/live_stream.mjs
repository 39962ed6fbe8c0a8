// Helpers of the live-stream scenarios: a VNS switched to JungleBus, waited
// for until its three stream subscriptions are open at the fake.
const SEP = '\x1f'

// Live-feed connections subscribed to one of the fake's built-in subscriptions.
export async function streamConnections (fake) {
  const ids = new Set(fake.settings.junglebus.subscription_ids.slice(0, 3))
  return (await fake.control.feed()).filter(c =>
    c.connected && c.channels.some(ch => ids.has(ch.split(':')[1])))
}

// Sends "indexer junglebus" and waits for the tag and for `expected` stream
// connections in all at the fake (3 per VNS in JungleBus mode).
export async function switchToJungleBus (vns, fake, expected = 3, timeoutMs = 10000) {
  vns.send('indexer junglebus')
  await vns.waitFor(`[VN-INDEXER]${SEP}junglebus`)
  await waitForStreams(fake, n => n === expected, timeoutMs)
}

export async function waitForStreams (fake, done, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs
  for (;;) {
    const n = (await streamConnections(fake)).length
    if (done(n)) return n
    if (Date.now() > deadline) throw new Error(`live-feed connections: ${n}`)
    await new Promise(resolve => setTimeout(resolve, 50))
  }
}
