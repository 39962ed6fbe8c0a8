// Every member path of a JSON answer: the whole body ([]), each object member
// by name and each array entry by index, depth first, with the value there
// and its JSON kind. A path is a list of names and indexes, as the fake's
// mutation rules take it.

export function kindOf (value) {
  if (value === null) return 'null'
  if (Array.isArray(value)) return 'array'
  if (typeof value === 'string') return 'text'
  return typeof value // 'number', 'boolean', 'object'
}

export function memberPaths (doc) {
  const found = []
  const walk = (value, path) => {
    found.push({ member: path, value, kind: kindOf(value) })
    if (Array.isArray(value)) value.forEach((entry, i) => walk(entry, [...path, i]))
    else if (value !== null && typeof value === 'object') {
      for (const key of Object.keys(value)) walk(value[key], [...path, key])
    }
  }
  walk(doc, [])
  return found
}

// A path as a label: "[0].origin.outpoint", "result[2].tx_hash", "." for the body.
export function memberLabel (member) {
  if (member.length === 0) return '.'
  return member.map((key, i) => typeof key === 'number' ? `[${key}]` : (i === 0 ? key : `.${key}`)).join('')
}

// The JSON body of a recorded answer, or undefined when it is not JSON.
export function parsedBody (answer) {
  try {
    return JSON.parse(answer.body)
  } catch {
    return undefined
  }
}
