// The ids of a prepared world as the mutation rows need them: a stable name
// for each txid, outpoint and address (from the ledger's order, or as the
// command named them), another id of the same kind for binding mutations, and
// another resource of a route (the same path about another id).
import { idKind } from './catalogue.mjs'

// `named` maps ids the command set up to names ({longcode: address, ...});
// `other` gives the ids binding mutations swap in ({address, txid}).
export async function describeWorld (fake, { named = {}, other = {} } = {}) {
  const txs = await fake.control.txs()
  const names = new Map()
  const ids = { txid: [], outpoint: [], address: [] }
  const add = (kind, id, name) => {
    if (names.has(id)) return
    names.set(id, name)
    ids[kind].push(id)
  }
  for (const [name, id] of Object.entries(named)) add(idKind(id), id, name)
  txs.forEach((tx, i) => {
    add('txid', tx.txid, `tx${i}`)
    for (const out of tx.outputs) {
      add('outpoint', `${tx.txid}_${out.vout}`, `tx${i}_${out.vout}`)
      if (out.address) add('address', out.address, `addr${names.size}`)
    }
  })
  const swapIn = {
    address: other.address ?? null,
    txid: other.txid ?? null,
    outpoint: other.txid ? `${other.txid}_0` : null
  }
  const otherId = (kind, value) => {
    if (kind === null) return null
    const lower = typeof value === 'string' ? value.toLowerCase() : value
    if (swapIn[kind] !== null && swapIn[kind] !== lower) return swapIn[kind]
    return ids[kind].find(id => id !== lower) ?? null
  }
  // A name for an id met in an answer or a path; ids the world does not
  // know keep a generic name.
  const nameOf = id => names.get(id) ?? names.get(id.toLowerCase()) ?? `unknown-${idKind(id)}`
  const pathLabel = path => path.split('/').map(seg => idKind(seg) === null ? seg : `{${nameOf(seg)}}`).join('/')
  // The same path about another id: the first id in it swapped for another.
  const otherPath = path => {
    const segs = path.split('/')
    const at = segs.findIndex(seg => idKind(seg) !== null)
    if (at < 0) return null
    const swapped = otherId(idKind(segs[at]), segs[at])
    if (swapped === null) return null
    segs[at] = swapped
    return segs.join('/')
  }
  return { names, ids, otherId, nameOf, pathLabel, otherPath }
}
