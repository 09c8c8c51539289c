import com.tovi.mervon.receiver.common.utils.Base64TeaJniUtils;
import jakarta.servlet.http.HttpServlet;
import jakarta.servlet.http.HttpServletRequest;
import jakarta.servlet.http.HttpServletResponse;
import java.io.IOException;

/** A webapp's use of the class: answers each request with the token of encrypt("42", 1, 2, 3). */
public final class TokenServlet extends HttpServlet {
    private static final long serialVersionUID = 1L;

    @Override
    protected void doGet(HttpServletRequest request, HttpServletResponse response) throws IOException {
        String token;
        try {
            token = Base64TeaJniUtils.encrypt("42", 1, 2, 3);
        } catch (UnsatisfiedLinkError e) {
            token = "error: " + e.getMessage();
        }
        response.setContentType("text/plain");
        response.getWriter().print(token);
    }
}
