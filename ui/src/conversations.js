// Saved conversations: kept in conversations.json as {"version": 1, "current": id,
// "conversations": […]}, listed at the side, newest first. The open conversation is saved
// with them, so the page reopens it on the next start.
import { explainError } from "./errors.js";
import { el, clear } from "./dom.js";
import { loadConversations, saveConversations } from "./storage.js";

function newId() {
  return `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 8)}`;
}

function storedMessage(m) {
  const message = { role: m.role, content: m.content };
  if (m.partial === true) message.partial = true;
  if (m.stopped === true) message.stopped = true;
  return message;
}

export function createConversations({ notify, assistant }) {
  let items = [];
  let currentId = null;
  let onSelect = () => {};
  const list = el("nav", { class: "conversations", "aria-label": "Разговоры", "data-testid": "conversations" });

  function current() {
    return items.find((c) => c.id === currentId) ?? null;
  }
  function currentOrNew() {
    let conversation = current();
    if (!conversation) {
      conversation = { id: newId(), title: "Новый разговор", assistantId: assistant(), updated: Date.now(), messages: [] };
      items.unshift(conversation);
      currentId = conversation.id;
    }
    return conversation;
  }
  function touch(conversation, question) {
    if (conversation.messages.filter((m) => m.role === "user").length === 1)
      conversation.title = question.length > 60 ? `${question.slice(0, 57)}…` : question;
    conversation.updated = Date.now();
    items.sort((a, b) => b.updated - a.updated);
    render();
  }
  async function save() {
    const kept = items.filter((c) => c.messages.length > 0);
    try {
      await saveConversations(
        kept.map((c) => ({ ...c, messages: c.messages.map(storedMessage) })),
        kept.some((c) => c.id === currentId) ? currentId : null,
      );
    } catch (error) {
      notify(`Разговоры не сохранены. ${explainError(error).text}`);
    }
    render();
  }
  function select(id) {
    currentId = id;
    render();
    onSelect(current());
    save();
  }
  function startNew() {
    currentId = null;
    render();
    onSelect(null);
  }
  async function remove(id) {
    const index = items.findIndex((c) => c.id === id);
    if (index < 0) return;
    const [removed] = items.splice(index, 1);
    const wasCurrent = currentId === id;
    if (wasCurrent) startNew();
    await save();
    notify(`Разговор «${removed.title}» удалён.`, {
      label: "Вернуть",
      run: async () => {
        items.splice(Math.min(index, items.length), 0, removed);
        if (wasCurrent) {
          currentId = removed.id;
          onSelect(removed);
        }
        await save();
      },
    });
  }
  function render() {
    clear(list);
    list.append(el("button", { type: "button", class: "new", onclick: startNew, "data-testid": "new-conversation" }, "+ Новый разговор"));
    for (const c of items.filter((c) => c.messages.length > 0)) {
      list.append(
        el(
          "div",
          { class: `item${c.id === currentId ? " current" : ""}` },
          el("button", { type: "button", class: "title", onclick: () => select(c.id) }, c.title),
          el(
            "button",
            { type: "button", class: "remove", title: "Удалить разговор", "aria-label": `Удалить разговор «${c.title}»`, onclick: () => remove(c.id) },
            "×",
          ),
        ),
      );
    }
  }
  async function load() {
    try {
      const stored = await loadConversations();
      items = stored.conversations.map((c) => ({
        id: typeof c.id === "string" ? c.id : newId(),
        title: typeof c.title === "string" ? c.title : "Разговор",
        assistantId: typeof c.assistantId === "string" ? c.assistantId : "default",
        updated: typeof c.updated === "number" ? c.updated : 0,
        messages: c.messages
          .filter((m) => m && (m.role === "user" || m.role === "assistant") && typeof m.content === "string")
          .map(storedMessage),
      }));
      if (items.some((c) => c.id === stored.current)) currentId = stored.current;
    } catch (error) {
      notify(`Разговоры не загружены. ${explainError(error).text}`);
    }
    render();
    onSelect(current());
  }

  return {
    list,
    load,
    save,
    current,
    currentOrNew,
    touch,
    startNew,
    onSelect: (handler) => (onSelect = handler),
  };
}
