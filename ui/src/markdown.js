// Answers are Markdown written by a model: rendered with raw HTML off, then sanitised, so
// whatever the model writes can only ever become text, formatting and plain links. Links
// carry no handler of their own; the page routes every click on a link to the link commands.
import MarkdownIt from "markdown-it";
import DOMPurify from "dompurify";

const markdown = new MarkdownIt({ html: false, linkify: true, breaks: true, typographer: false });

// Only web and mail addresses survive as links; anything else loses its href.
const ALLOWED_URI = /^(?:https?:|mailto:)/i;

const purifyOptions = {
  ALLOWED_TAGS: [
    "p", "br", "hr", "h1", "h2", "h3", "h4", "h5", "h6", "strong", "em", "s", "del", "blockquote",
    "ul", "ol", "li", "code", "pre", "a", "table", "thead", "tbody", "tr", "th", "td",
  ],
  ALLOWED_ATTR: ["href", "start", "style"],
  ALLOWED_URI_REGEXP: ALLOWED_URI,
  RETURN_DOM_FRAGMENT: true,
};

// Table cells keep their alignment, and nothing else of a style survives.
DOMPurify.addHook("uponSanitizeAttribute", (node, data) => {
  if (data.attrName === "style") data.keepAttr = /^text-align:(left|right|center)$/.test(data.attrValue.replace(/\s+/g, ""));
});

export function renderMarkdown(text) {
  return DOMPurify.sanitize(markdown.render(text), purifyOptions);
}
